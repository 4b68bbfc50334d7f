// Program entry: the single-instance rule, the application object and the main window.
#include <windows.h>

#include "app/main/Main.h"
#include "lib/ui/Application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    // A second start only brings the running instance to the front and exits with 0.
    if (CheckAlreadyRunning(kInstanceMutexName)) {
      ActivateRunningInstance();
      return 0;
    }
    TApplication* app = GetApplication();
    app->SetTitle(kMainTitle);
    app->Initialize();
    app->HelpFile.clear();
    auto form = std::make_unique<TMainForm>();
    app->SetMainForm(form.get());
    form->Show();
    app->Run();
    // The main window is destroyed here, once the message loop has returned.
    form.reset();
  } catch (...) {
    // Any exception is reported by the application object, and the exit code becomes 1.
    GetApplication()->HandleCurrentException();
    return 1;
  }
  return 0;
}
