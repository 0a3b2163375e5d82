// Holds a COM port open for a test, as another program would: prints the state text after the
// open and keeps the port until its input ends.

#include "platform/serial/SerialPortControl.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    orvex::SerialPortControl control;
    control.setCommPort(std::atoi(argv[1]));
    control.setSettings(QStringLiteral("19200,n,8,1"));
    control.setPortOpen(true);
    std::cout << control.stateText().toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
