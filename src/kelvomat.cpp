// Kelvomat: reads a DS18B20 thermometer through the gateway, shows the temperature
// and publishes it over HTTP.
#include "Unit1.h"
#include "Unit2.h"
#include "application.h"
#include "platform/tcp_server.h"

int main(int argc, char** argv)
{
    // Many browsers polling at once must not run the server out of descriptors.
    platform::RaiseDescriptorLimit();
    try {
        KelvomatApplication application(argc, argv);
        TForm1 mainWindow;
        Form1 = &mainWindow;
        TAboutBox aboutBox;
        AboutBox = &aboutBox;
        mainWindow.show();
        application.exec();
    } catch (...) {
        KelvomatApplication::ShowCurrentException();
    }
    return 0;
}
