// TThread over CreateThread, and the thread window of Synchronize.
#include "lib/rtl/Threads.h"

#include <exception>

namespace {

// Id of the thread that first constructed a TThread; until then it is 0 and IsMainThread is true
// on every thread.
DWORD mainThreadId = 0;
// Created on that thread, so messages posted to it are handled in that thread's queue.
HWND threadWindow = nullptr;

// Lives on the stack of the thread in Synchronize, which waits on Done. The pointers passed in
// lParam therefore stay valid until the window procedure sets the event.
struct TSyncRequest {
  const std::function<void()>* Method;
  std::exception_ptr Error;
  HANDLE Done;
};

LRESULT CALLBACK ThreadWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == CM_EXECPROC) {
    auto* request = reinterpret_cast<TSyncRequest*>(lParam);
    // Every entry from the system catches everything; the error goes back to the thread.
    try {
      (*request->Method)();
    } catch (...) {
      request->Error = std::current_exception();
    }
    // The event is set only after Error is stored, so the waiting thread sees the outcome.
    SetEvent(request->Done);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void MakeThreadWindow() {
  if (threadWindow) return;
  mainThreadId = GetCurrentThreadId();
  WNDCLASSW wc{};
  wc.lpfnWndProc = ThreadWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TThreadWindow";
  RegisterClassW(&wc);
  threadWindow =
      CreateWindowExW(0, L"TThreadWindow", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

TThread::TThread(bool createSuspended) {
  // Only the first construction makes the window, on the constructing thread, which thereby
  // becomes the GUI thread.
  if (!mainThreadId) MakeThreadWindow();
  // Always created suspended, so suspended_ matches a system suspend count of one, which Resume
  // relies on.
  handle_ = CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id_);
  if (!handle_) throw EOutOfResources(L"Thread creation error");
  suspended_ = true;
  if (!createSuspended) Resume();
}

TThread::~TThread() {
  // A thread deleting its own object through FreeOnTerminate must not wait for itself. Any other
  // caller stops a running thread and waits for it, resuming it first so it can see Terminated.
  if (handle_ && !finished_ && GetCurrentThreadId() != id_) {
    Terminate();
    if (suspended_) Resume();
    WaitFor();
  }
  if (handle_) CloseHandle(handle_);
}

DWORD WINAPI TThread::ThreadProc(LPVOID param) {
  auto* thread = static_cast<TThread*>(param);
  try {
    // Exceptions from Execute and from OnTerminate are dropped, since none may leave the thread
    // procedure.
    thread->Execute();
  } catch (...) {
  }
  try {
    if (thread->OnTerminate) thread->Synchronize([thread] { thread->OnTerminate(thread); });
  } catch (...) {
  }
  // FreeOnTerminate is read before finished_ is set. From then on another thread may destroy the
  // object, so no member is touched afterwards.
  const bool freeIt = thread->FreeOnTerminate;
  thread->finished_ = true;
  if (freeIt) delete thread;
  return 0;
}

void TThread::Resume() {
  // ResumeThread returns the previous suspend count; only 1 means the thread now runs, so a thread
  // suspended twice keeps the flag.
  if (ResumeThread(handle_) == 1) suspended_ = false;
}

DWORD TThread::WaitFor() {
  // On the GUI thread the wait services synchronised calls, so a thread
  // blocked in Synchronize can finish.
  if (IsMainThread()) {
    // The call returns WAIT_OBJECT_0 + 1 when posted or sent messages arrive. The loop ends when
    // the thread handle is signalled or the wait fails.
    while (MsgWaitForMultipleObjects(1, &handle_, FALSE, INFINITE, QS_POSTMESSAGE | QS_SENDMESSAGE) ==
           WAIT_OBJECT_0 + 1)
      CheckSynchronize();
  } else {
    WaitForSingleObject(handle_, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeThread(handle_, &code);
  return code;
}

void TThread::SetPriority(int priority) {
  static const int priorities[] = {
      THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
      THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};
  // Values 0 to 6 map from idle to time-critical, so 3 gives normal; any other value is ignored.
  if (priority >= 0 && priority < 7) SetThreadPriority(handle_, priorities[priority]);
}

bool TThread::IsMainThread() { return mainThreadId == 0 || GetCurrentThreadId() == mainThreadId; }

bool TThread::CheckSynchronize(bool* quit) {
  if (!threadWindow || !IsMainThread()) return false;
  bool ran = false;
  MSG msg;
  // Only the thread window's two messages are taken, and other messages keep their place in the
  // queue. PeekMessageW still returns a WM_QUIT whatever the filter.
  while (PeekMessageW(&msg, threadWindow, CM_DESTROYWINDOW, CM_EXECPROC, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posting it again leaves the WM_QUIT for the program's own message loop.
      PostQuitMessage(int(msg.wParam));
      if (quit) *quit = true;
      break;
    }
    DispatchMessageW(&msg);
    ran = true;
  }
  return ran;
}

void TThread::Synchronize(const std::function<void()>& method) {
  // On the GUI thread the call runs at once, because posting and then waiting would block that
  // thread on itself.
  if (IsMainThread()) {
    method();
    return;
  }
  // A manual-reset event, initially unset, that the window procedure sets when the call is done.
  TSyncRequest request{&method, nullptr, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (!request.Done || !PostMessageW(threadWindow, CM_EXECPROC, 0, reinterpret_cast<LPARAM>(&request))) {
    if (request.Done) CloseHandle(request.Done);
    throw EOutOfResources(L"Synchronize: the thread window does not take the call");
  }
  WaitForSingleObject(request.Done, INFINITE);
  CloseHandle(request.Done);
  if (request.Error) std::rethrow_exception(request.Error);
}
