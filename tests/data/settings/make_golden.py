#!/usr/bin/env python3
# Writes golden_default.ini: the settings file the program must write at exit
# when it started without one. Keys, order and defaults are typed from the
# settings-file tables (saver order) and the built-in command table; "*" marks
# values that depend on the machine (folder, window and tool-bar places).
names = ["スクリーンスナップショット", "ウィンドウスナップショット", "クライアントスナップショット",
         "オブジェクトスナップショット", "矩形キャプチャ", "ウィンドウキャプチャ", "クライアントキャプチャ",
         "オブジェクトキャプチャ", "矩形＞クリップボード", "ウィンドウ＞クリップボード",
         "クライアント＞クリップボード", "スクロールキャプチャ"]
methods = [1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4]
select = [0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1]
clip = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0]
tf = lambda b: "true" if b else "false"
sections = {}
order = []
def w(sec, key, val):
    if sec not in sections:
        sections[sec] = []
        order.append(sec)
    sections[sec].append(f"{key}={val}")
D = "DXCaptureSetting"
for k, v in [("Cursor", "false"), ("Key", "Alt+F1"), ("SaveFormat", 0), ("Color", 0), ("Method", 1),
             ("OutPutFile", "false"), ("OutPutImageList", "true"), ("OutPutPrinter", "false"),
             ("OutPutClipBoard", "false"), ("DirectXSnap", "true")]:
    w(D, k, v)
for k, v in [("Color", 0), ("SaveFormat", 0), ("OutPutFile", "false"), ("OutPutImageList", "true"),
             ("OutPutPrinter", "false"), ("OutPutClipBoard", "false")]:
    w("ClipCaptureSetting", k, v)
for n in range(12):
    key = f"Ctrl+F{n + 1}" if n < 8 else f"Shift+Ctrl+F{n - 7}"
    first = n == 0
    rows = [("Name", names[n]), ("Method", methods[n]), ("Cursor", tf(first)), ("SelectMouse", tf(select[n])),
            ("HideForm", tf(first or n == 11)), ("WaitTimer", tf(first or n == 11)), ("WaitTime", 5),
            ("OutPutImageList", tf(not clip[n])), ("OutPutFile", "false"), ("OutPutClipBoard", tf(clip[n])),
            ("OutPutPrinter", "false"), ("Key", key), ("MDIChild", "false"), ("FixPosition", "false"),
            ("FreqTimer", "false"), ("FreqTime", 10), ("MaxCapture", 10), ("SaveFormat", 0), ("Color", 0),
            ("ScrollMethod", 2 if n == 11 else 0), ("ScrollWait", 1000), ("ScrollMinWait", 200),
            ("ScrollKey", "PgDn"), ("ScrollPageDown", "true"), ("ScrollDelta", -10),
            ("ScrollMarkerDefaultPos", "true")]
    for k, v in rows:
        w("CaptureSetting", f"{k}{n}", v)
for s, k, v in [("ImageList", "Thumbnail", "false"), ("ImageList", "ThumbnailSize", 64),
                ("ImageList", "Color", 16777215), ("ImageList", "TextColor", 0), ("Save", "Default", 0),
                ("JPEG", "Progressive", "false"), ("JPEG", "Quality", 80), ("PNG", "Interlace", "false"),
                ("PNG", "CompressionLevel", 1), ("PNG", "Filter", 0), ("GIF", "Lzw", "true"),
                ("J2K", "TargetRate", 800), ("J2K", "FloatMode", "false"), ("J2K", "RateMethod", 3),
                ("Printer", "Position", 0), ("Printer", "Color", "true"), ("Printer", "ScaleFix", "true"),
                ("Printer", "Cliping", "true"), ("ImageView", "Color", 8421504), ("256Mode", "ViewMode", 1),
                ("Sound", "NormalBeep", "false"), ("Sound", "FreqBeep", "false"), ("Sound", "BeepType", 0),
                ("Sound", "WavFileName", "")]:
    w(s, k, v)
for k, v in [("DeleteWarning", "true"), ("DeleteNotWarningWithCtrl", "true"), ("AllowMultipleInstance", "false"),
             ("FineConv", "false"), ("ClipCopy", "false"), ("Minimized", "false"), ("MinimizeHide", "true"),
             ("CloseButton", "true"), ("UseSPI", "false"), ("StopKey", 27), ("StopMouseKey", 2)]:
    w("General", k, v)
for k in ["UseJPEGSPI", "UseBMPSPI", "UsePNGSPI", "UseMAGSPI", "UseGIFSPI", "UseJ2KSPI"]:
    w("SPI", k, "false")
for k, v in [("Warning", "true"), ("Dir", "*"), ("Name", "Image"), ("StartIndex", 1), ("ImgNameFormat", "%F%I"),
             ("DeltaIndex", 1), ("IndexDigit", 1), ("SkipExistIndex", "false"), ("SkipSamePicture", "false"),
             ("SaveAsNoCareDir", "true"), ("IgnoreSaveError", "false")]:
    w("Save", k, v)
w("Capture", "DesktopBackgroundColor", 16777215)
for k, v in [("Splitter", 297), ("Xpos", "*"), ("Ypos", "*"), ("Width", "*"), ("Height", "*"),
             ("Maximized", "false")]:
    w("Window", k, v)
w("General", "WindowRange", 3)
w("General", "RectRange", 1)
for i, v in enumerate([100, 37, 65, 65, 40]):
    w("ImageList", f"Column{i}", v)
for i in range(1, 8):
    w("ToolBar", f"Bar{i}Top", "*")
    w("ToolBar", f"Bar{i}Left", "*")
    w("ToolBar", f"Bar{i}Visible", "true")
w("Filter", "AutoClipRange", 0)
w("Filter", "ResizeMethod", 1)
w("General", "Version", "1.0")
w("General", "PauseProcess", "false")
w("General", "MouseHook", "true")
with open("golden_default.ini", "w", encoding="utf-8", newline="\n") as f:
    for s in order:
        f.write(f"[{s}]\n" + "\n".join(sections[s]) + "\n\n")
