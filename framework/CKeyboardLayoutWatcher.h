#pragma once

#include "display/CLayoutLegends.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>

/// Reads the legends of the keyboard layout in use from the X server's keyboard map and reads
/// them again whenever the map or its layout group changes (setxkbmap, a layout switch). Off
/// X11 it tells nothing, and the keys keep the Japanese legends.
class CKeyboardLayoutWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    /// Tells `changed` the legends now and after every change.
    explicit CKeyboardLayoutWatcher(std::function<void(CLayoutLegends)> changed,
                                    QObject* parent = nullptr);
    ~CKeyboardLayoutWatcher() override;

    /// The legend of a key that types `plain` and with Shift `shifted`: the character it
    /// types, in capitals on a letter key (whose Shift gives the capital), a dead key as its
    /// accent; empty for a key that prints nothing.
    static std::string LegendOfKeysyms(uint32_t plain, uint32_t shifted);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Read();

    std::function<void(CLayoutLegends)> m_changed;
    void* m_pDisplay = nullptr;
    int m_nXkbEvent = -1;
    int m_nGroup = -1;
    bool m_bReadPending = false;
};
