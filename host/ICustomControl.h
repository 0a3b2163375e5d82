#pragma once

#include "host/IHostObject.h"

#include <memory>

class QWidget;

namespace orvex {

class ICallBack;

// A page the host shows (editor, detailed result, preferences page). The page is a widget owned
// by its Qt parent; hWnd is that widget.
class ICustomControl : public virtual IHostObject {
public:
    virtual std::shared_ptr<ICallBack> CallBack() const = 0;
    virtual void SetCallBack(const std::shared_ptr<ICallBack>& callBack) = 0;
    virtual QWidget* hWnd() const = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Locked() const = 0;
    virtual void SetLocked(bool locked) = 0;
    virtual void Initialize(const HostObjectPtr& inData) = 0;
    virtual void Refresh() = 0;
    virtual void SetFocus() = 0;
};

} // namespace orvex
