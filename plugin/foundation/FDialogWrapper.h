#pragma once

#include "host/IDialog.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <memory>

namespace orvex {
class ICallBack;
class ICustomControl;
} // namespace orvex

// The hidden window that hosts one page of the plug-in (an editor, a detailed result page, the
// preferences page, the host's limit editor) and hands it to the host as IDialog. The page is
// made from its ProgID as the wrapper's child "isc"; docking moves the page into a window of
// the host; the events of the host's callback object come back to the owner as ControlEvent.
//
// Held by std::shared_ptr (make one with create()): an owner may drop its wrapper inside the
// wrapper's own events (Unload, ControlEvent), so every member that raises one keeps the wrapper
// alive until it returns. Errors are traced and never reach the host; an exception thrown by an
// owner's handler is trapped the same way.
class FDialogWrapper : public QWidget,
                       public orvex::IDialog,
                       public std::enable_shared_from_this<FDialogWrapper> {
    Q_OBJECT
public:
    static std::shared_ptr<FDialogWrapper> create();
    ~FDialogWrapper() override;

    // Makes the page of that ProgID (once per wrapper); an empty text makes nothing. Returns the
    // page held, none when there is none.
    QWidget* CreateSetupCtrl(const QString& sSetupCtrl);
    // The page's own object, none without a page.
    orvex::ICustomControl* page() const;

    // IDialog
    std::shared_ptr<orvex::ICallBack> CallBack() const override;
    void SetCallBack(const std::shared_ptr<orvex::ICallBack>& callBack) override;
    bool IsDocked() const override { return m_docked; }
    bool Locked() const override;
    void SetLocked(bool locked) override;
    void Initialize(const orvex::HostObjectPtr& inData) override;
    void Hide() override;
    void Show(int mode) override;
    void Dock(QWidget* parent) override;
    void UnDock() override;
    void Unload() override;
    // Twips.
    void Move(float left, float top, float width, float height) override;
    void Refresh() override;
    void SetFocus() override;

signals:
    void Unloaded();
    void ControlEvent(const QString& sEventName, const QVariantList& vEventData);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    FDialogWrapper();
    void onReceivedEvent(const QString& name, const QVariantList& data);
    void reparentPage(QWidget* parent);

    bool m_docked = false;
    QPointer<QWidget> m_extender;
    orvex::ICustomControl* m_page = nullptr;
    std::shared_ptr<orvex::ICallBack> m_callBack;
    QMetaObject::Connection m_callBackConnection;
};
