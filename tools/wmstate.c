/* Keeps the WM_STATE property of the test display's top-level windows, the one
 * duty of a window manager that Wine waits for. Xvfb runs without a window
 * manager; Wine then waits 2 s for that property each time it shows or hides
 * a managed window (a dialog, the main window, a capture that hides it), which
 * the tests would spend hundreds of times. This client only watches windows
 * being mapped and unmapped: it sets NormalState (or the IconicState that the
 * window's hints ask for) when one is mapped and removes the property when it
 * is unmapped, as a window manager does. It redirects nothing, draws no
 * frames and never moves the focus, so that windows stay where their program
 * puts them.
 *
 * Usage: wmstate  (on $DISPLAY; prints "ready" once it watches, runs until the
 * display closes). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

/* A window may be gone by the time its event is read: nothing to do then. */
static int IgnoreErrors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static void SetState(Display* display, Window window, Atom wmState) {
  long state[2] = {NormalState, None};
  XWMHints* hints = XGetWMHints(display, window);
  if (hints) {
    if ((hints->flags & StateHint) && hints->initial_state == IconicState) state[0] = IconicState;
    XFree(hints);
  }
  XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace, (unsigned char*)state, 2);
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "wmstate: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(display);
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect)
      SetState(display, event.xmap.window, wmState);
    else if (event.type == UnmapNotify && event.xunmap.event == root)
      XDeleteProperty(display, event.xunmap.window, wmState);
  }
}
