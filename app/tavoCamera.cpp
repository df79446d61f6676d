// The station program's entry: the units start, the instance lock is taken (a second start
// raises the running station's window and ends; a start while the running one is ending waits
// for it), the main window is created hidden and starts the station, the message loop runs until
// the tray menu's exit, the main window is destroyed and stops the station, and the instance lock
// is released as the very last step, once the cameras are freed, the threads have stopped and the
// camera library is finished.
#include <windows.h>

#include <exception>
#include <memory>

#include "app/InstanceLock.h"
#include "app/TApplication.h"
#include "app/UFrmMain_tavoCamera.h"
#include "app/WinText.h"
#include "camera/IceLibrary.h"
#include "common/tavoLogUnit.h"
#include "tavoVersion.h"

namespace tavo {
namespace {

int RunStation() {
    StartLogUnit();

    // Declared first, so that it goes last.
    InstanceLock instanceLock;
    switch (instanceLock.Take(kInstanceLockPatience)) {
    case InstanceLock::Outcome::First:
        break;
    case InstanceLock::Outcome::Raised:
        return 0;
    case InstanceLock::Outcome::Busy:
        ErrorLog(Utf8ToGbk("另一个实例仍持有运行锁，但没有出现它的窗口，本次启动结束"));
        return 1;
    }

    TApplication application;
    application.Title = Utf8ToGbk(TAVO_APPLICATION_TITLE);

    auto mainWindow = std::make_unique<TFrmMain_tavoCamera>(application);
    try {
        application.Initialize();
        LoadIceLibrary();
        mainWindow->Create();
        mainWindow->SetVisible(false);
    } catch (const std::exception& error) {
        // The station cannot run without its window: end at once, without the loop.
        ErrorLog(Utf8ToGbk("主窗口创建失败！") + AsGbk(error.what()));
        return 1;
    } catch (...) {
        ErrorLog(Utf8ToGbk("主窗口创建失败！"));
        return 1;
    }

    application.Run();
    // The destroy step stops the station in the reverse order of its start.
    mainWindow.reset();
    return 0;
}

} // namespace
} // namespace tavo

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return tavo::RunStation();
}
