# The tool icons: name | Tango file (relative to the 16x16 folder ${TANGO}) or "-" | ImageMagick steps.
# Drawing helpers of the program's own pictures (Tango colours and outlines).
set(_win "-fill #eeeeec -stroke #2e3436 -draw \"rectangle 1.5,2.5 14.5,13.5\" -stroke none -fill #3465a4 -draw \"rectangle 2,3 14,5\"")
set(_back "-fill #babdb6 -stroke #555753 -draw \"rectangle 0.5,1.5 10.5,10.5\" -stroke none -fill #729fcf -draw \"rectangle 1,2 10,4\"")
set(_front "-fill #eeeeec -stroke #2e3436 -draw \"rectangle 4.5,5.5 15.5,15.5\" -stroke none -fill #3465a4 -draw \"rectangle 5,6 15,8\"")
set(_mon1 "-fill #888a85 -stroke #2e3436 -draw \"rectangle 0.5,2.5 7.5,10.5\" -fill #729fcf -stroke none -draw \"rectangle 1,3 7,10\" -fill #555753 -draw \"rectangle 2,12 6,13\"")
set(_mon2 "-fill #888a85 -stroke #2e3436 -draw \"rectangle 8.5,2.5 15.5,10.5\" -fill #729fcf -stroke none -draw \"rectangle 9,3 15,10\" -fill #555753 -draw \"rectangle 10,12 14,13\"")
set(_red "-fill none -stroke #cc0000 -strokewidth 1")
# Three bars of a list and a green arrow down its right side.
set(_bars "-fill #3465a4 -stroke #204a87")
set(_arrowDown "-fill #8ae234 -stroke #4e9a06 -draw \"polygon 12.5,15.5 9,12 11.5,12 11.5,0.5 13.5,0.5 13.5,12 16,12\"")

set(RV_TOOL_ICONS
  "FileOpen|actions/document-open.png|"
  "FileSave|actions/document-save.png|"
  "FileSaveAs|actions/document-save-as.png|"
  "FilePrint|actions/document-print.png|"
  "FilePreview|actions/document-print-preview.png|"
  "EditCopy|actions/edit-copy.png|"
  "EditPaste|actions/edit-paste.png|"
  "EditImageListCopy|mimetypes/image-x-generic.png|( ${TANGO}/actions/list-add.png -resize 10x10 ) -gravity southeast -composite"
  "FileDelete|actions/edit-delete.png|"
  "EditExternalApplicationAction|actions/go-jump.png|"
  "DirectXCapture|devices/camera-photo.png|"
  "OptionCapture|devices/camera-photo.png|( ${TANGO}/categories/preferences-system.png -resize 10x10 ) -gravity southeast -composite"
  "OptionSpecial|categories/preferences-system.png|"
  "OptionConfig|actions/document-properties.png|"
  "OptionPrint|devices/printer.png|"
  "ViewDetail|actions/format-justify-fill.png|"
  "ViewThumbnail|mimetypes/image-x-generic.png|"
  "MouseSelect|actions/edit-select-all.png|"
  "MouseScroll|devices/input-mouse.png|"
  "PrintAll|actions/document-print.png|( ${TANGO}/actions/edit-select-all.png -resize 10x10 ) -gravity northwest -composite"
  "PrinterSetup|devices/printer.png|( ${TANGO}/actions/document-properties.png -resize 10x10 ) -gravity southeast -composite"
  "ProcessXor|mimetypes/image-x-generic.png|-channel RGB -negate +channel"
  "ProcessSoft1|mimetypes/image-x-generic.png|-channel RGB -blur 0x0.7 +channel"
  "ProcessSoft2|mimetypes/image-x-generic.png|-channel RGB -blur 0x1.6 +channel"
  "ProcessSharp1|mimetypes/image-x-generic.png|-channel RGB -sharpen 0x0.7 +channel"
  "ProcessSharp2|mimetypes/image-x-generic.png|-channel RGB -sharpen 0x2 -sharpen 0x2 +channel"
  "ProcessOutline|mimetypes/image-x-generic.png|-channel RGB -edge 1 -negate +channel"
  "ProcessGray|mimetypes/image-x-generic.png|-colorspace Gray -colorspace sRGB -type TrueColorAlpha"
  "ProcessSepia|mimetypes/image-x-generic.png|-sepia-tone 80%"
  "ProcessEmboss|mimetypes/image-x-generic.png|-channel RGB -emboss 1 +channel"
  "ProcessMedian|mimetypes/image-x-generic.png|-channel RGB -statistic Median 3x3 +channel"
  "ProcessDigitaize|mimetypes/image-x-generic.png|-sample 100%x50% -sample 100%x200%"
  "ProcessMosaic|mimetypes/image-x-generic.png|-scale 25% -scale 400%"
  "ProcessShift|mimetypes/image-x-generic.png|-modulate 100,100,33"
  "ProcessMirrorV|mimetypes/image-x-generic.png|-flip"
  "ProcessMirrorH|mimetypes/image-x-generic.png|-flop"
  "ProcessRotateRight|mimetypes/image-x-generic.png|-rotate 90"
  "ProcessRotateLeft|mimetypes/image-x-generic.png|-rotate -90"
  "ProcessResize|mimetypes/image-x-generic.png|-resize 9x9 -background none -gravity center -extent 16x16 ${_red} -draw \"line 0,0 3,3\" -draw \"line 15,15 12,12\""
  "ProcessAutoClip|mimetypes/image-x-generic.png|-stroke #cc0000 -fill none -draw \"rectangle 3.5,3.5 12.5,12.5\""
  # The list pop-up: move the selected entries, sort the list (short bars
  # first or long bars first; both ways for the sort submenu itself).
  "ListMoveUp|actions/go-up.png|"
  "ListMoveDown|actions/go-down.png|"
  "ListSort|-|${_bars} -draw \"rectangle 0.5,1.5 5.5,3.5\" -draw \"rectangle 0.5,6.5 2.5,8.5\" -draw \"rectangle 0.5,11.5 7.5,13.5\" -fill #8ae234 -stroke #4e9a06 -draw \"polygon 12.5,0.5 16,4 13.5,4 13.5,12 16,12 12.5,15.5 9,12 11.5,12 11.5,4 9,4\""
  "ListSortAscending|-|${_bars} -draw \"rectangle 0.5,1.5 2.5,3.5\" -draw \"rectangle 0.5,6.5 4.5,8.5\" -draw \"rectangle 0.5,11.5 7.5,13.5\" ${_arrowDown}"
  "ListSortDescending|-|${_bars} -draw \"rectangle 0.5,1.5 7.5,3.5\" -draw \"rectangle 0.5,6.5 4.5,8.5\" -draw \"rectangle 0.5,11.5 2.5,13.5\" ${_arrowDown}"
  # Zoom: the magnifier with a plus in its glass.
  "ViewZoom|actions/system-search.png|-stroke #204a87 -strokewidth 1.5 -draw \"line 3.5,6.5 9.5,6.5\" -draw \"line 6.5,3.5 6.5,9.5\""
  "HelpHelp|apps/help-browser.png|"
  # About: the program's own picture (a camera on blue).
  "HelpAbout|-|-fill #3465a4 -stroke #204a87 -draw \"roundrectangle 0.5,0.5 15.5,15.5 3,3\" ( ${TANGO}/devices/camera-photo.png -resize 12x12 ) -gravity center -composite"
  # The picture-format plug-ins: a package.
  "HelpSPIInfo|mimetypes/package-x-generic.png|"
  # File commands of the menu alone: save into a chosen folder, open the save
  # folder, rename, the batch converter, exit, the scanner and the external
  # applications' settings.
  "FileSaveDir|actions/document-save.png|( ${TANGO}/places/folder.png -resize 10x10 ) -gravity southeast -composite"
  "FileOpenDir|status/folder-open.png|"
  "FileRename|apps/accessories-text-editor.png|"
  "FileConvert|mimetypes/image-x-generic.png|( ${TANGO}/actions/view-refresh.png -resize 10x10 ) -gravity southeast -composite"
  "FileExit1|actions/system-log-out.png|"
  # A flat-bed scanner: the lid open over the glass.
  "FileTwain|-|-fill #d3d7cf -stroke #555753 -draw \"rectangle 0.5,7.5 15.5,13.5\" -fill #729fcf -stroke none -draw \"rectangle 2,8 13,10\" -fill #babdb6 -stroke #555753 -draw \"polygon 0.5,6.5 15.5,6.5 13.5,1.5 2.5,1.5\" -fill #4e9a06 -stroke none -draw \"rectangle 12,11 13,12\""
  "OptionExtApplicationAction|actions/go-jump.png|( ${TANGO}/categories/preferences-system.png -resize 10x10 ) -gravity southeast -composite"
  # Capture by scrolling: a page with arrows up and down.
  "CaptureScroll|-|-fill #eeeeec -stroke #2e3436 -draw \"rectangle 1.5,0.5 10.5,15.5\" -stroke #888a85 -draw \"line 3,4 8,4\" -draw \"line 3,7 8,7\" -draw \"line 3,10 8,10\" -stroke none -fill #3465a4 -draw \"polygon 13,1 16,5 10,5\" -draw \"polygon 13,15 16,11 10,11\" -draw \"rectangle 12,5 13,11\""
  # Capture methods 1 to 9 (method 0, "unused", is an empty picture).
  "Method0|-|"
  "Method1|devices/video-display.png|${_red} -draw \"rectangle 0.5,0.5 15.5,15.5\""
  "Method2|-|${_win} ${_red} -draw \"rectangle 0.5,1.5 15.5,14.5\""
  "Method3|-|${_win} ${_red} -draw \"rectangle 2.5,6.5 13.5,12.5\""
  "Method4|-|${_win} -fill #d3d7cf -stroke #555753 -draw \"rectangle 4.5,8.5 11.5,11.5\" ${_red} -draw \"rectangle 3.5,7.5 12.5,12.5\""
  "Method5|-|${_win} ${_red} -draw \"stroke-dasharray 2 1 rectangle 3.5,6.5 10.5,12.5\" -stroke #2e3436 -draw \"line 13,9 13,15\" -draw \"line 10,12 15,12\""
  "Method6|-|${_back} ${_front} ${_red} -draw \"rectangle 3.5,4.5 15.5,15.5\""
  "Method7|-|${_back} ${_front} ${_red} -draw \"rectangle 5.5,9.5 14.5,14.5\""
  "Method8|-|${_mon1} ${_mon2} ${_red} -draw \"rectangle 0.5,1.5 7.5,11.5\""
  "Method9|-|${_mon1} ${_mon2} ${_red} -draw \"rectangle 0.5,1.5 15.5,14.5\""
)

