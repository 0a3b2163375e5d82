#pragma once

#include "host/IHostObject.h"

#include <memory>

class QWidget;

namespace orvex {

class ICallBack;

// The dialog the host receives for a page: it docks the page into one of its own windows or
// shows it in the dialog's own window. Positions and sizes are twips.
class IDialog : public virtual IHostObject {
public:
    virtual std::shared_ptr<ICallBack> CallBack() const = 0;
    virtual void SetCallBack(const std::shared_ptr<ICallBack>& callBack) = 0;
    virtual bool IsDocked() const = 0;
    virtual bool Locked() const = 0;
    virtual void SetLocked(bool locked) = 0;
    virtual void Initialize(const HostObjectPtr& inData) = 0;
    virtual void Hide() = 0;
    virtual void Show(int mode) = 0;
    // Nothing happens for no parent.
    virtual void Dock(QWidget* parent) = 0;
    virtual void UnDock() = 0;
    virtual void Unload() = 0;
    virtual void Move(float left, float top, float width, float height) = 0;
    virtual void Refresh() = 0;
    virtual void SetFocus() = 0;
};

} // namespace orvex
