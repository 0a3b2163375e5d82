#pragma once

#include <QString>

class QWidget;

// Small helpers of the instrument library.
namespace MConstants {

// Places a dialog above all other windows without activating it.
void MakeTopMostForm(QWidget* form);
// The host's "Test guide settings" value (a 32-bit number) is 4 or above 8.
bool TestGuideSetting();
// Nonzero when the COM port's device exists.
int CommPortExists(int port);
// 4 x the position, in the first port list, of the port heading the second list; 0 if absent.
int ChannelOffsetOfPort(const QString& list, const QString& ports);
// Position (from 0) of the port in the port list; 0 if absent.
int PortIndexInList(const QString& list, const QString& port);

} // namespace MConstants
