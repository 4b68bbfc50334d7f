// Threads of the runtime layer (Windows tree): TThread runs Execute on a
// thread of its own; Synchronize runs a call on the GUI thread (the thread
// that first made a TThread) through a hidden window of class "TThreadWindow",
// whose messages the GUI thread handles in its message loop or selectively
// with CheckSynchronize.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "lib/rtl/SysUtils.h"

// The messages of the thread window, the range a caller may pump selectively.
constexpr UINT CM_EXECPROC = 0x8FFF;
constexpr UINT CM_DESTROYWINDOW = 0x8FFE;

class TThread {
 public:
  explicit TThread(bool createSuspended);
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  virtual ~TThread();

  void Resume();
  bool Suspended() const { return suspended_; }
  // Sets Terminated; Execute is expected to look at it.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits until the thread has ended; returns its exit code.
  DWORD WaitFor();
  HANDLE Handle() const { return handle_; }
  bool Finished() const { return finished_; }
  void SetPriority(int priority);

  // Deletes the object when Execute has returned (after OnTerminate).
  bool FreeOnTerminate = false;
  // Called on the GUI thread when Execute has returned.
  std::function<void(TThread*)> OnTerminate;

  // True on the GUI thread.
  static bool IsMainThread();
  // Runs the synchronised calls waiting for the GUI thread; true when one ran.
  // A WM_QUIT met meanwhile is posted again and Quit is set.
  static bool CheckSynchronize(bool* quit = nullptr);

 protected:
  virtual void Execute() = 0;
  // Runs Method on the GUI thread and waits for it; an exception it raises
  // passes on in this thread.
  void Synchronize(const std::function<void()>& method);

 private:
  static DWORD WINAPI ThreadProc(LPVOID param);
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  bool suspended_ = false;
};
