#!/usr/bin/env bash
# The settings dialogs on the real program, driven like a user: a middle click
# on a capture tool button opens the capture settings on that command; a hot
# key typed there and confirmed with OK captures; a box ticked in the options
# dialog is in the settings file at exit and ticked again after a restart.
set -u
NAME=settings_dialogs
source "$(dirname "$0")/common.sh"
shots="$out"
dialog() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1; }
click_at() { xdotool mousemove "$1" "$2" click "${3:-1}"; }
# Clicks the child CLASS/TEXT of the window TITLE.
click_child() {
  local xy; xy=$(p child "$1" "$2" "$3")
  [ -n "$xy" ] || { echo "no $2 '$3' in $1"; return 1; }
  set -- $xy
  click_at "$1" "$2"
}

# Command 4 captures the primary screen into the list on Ctrl+F5.
clear_ini
printf '[CaptureSetting]\r\nName4=Grab\r\nMethod4=1\r\nKey4=Ctrl+F5\r\nOutPutImageList4=true\r\nOutPutFile4=false\r\n' > "$bin/ravl_ap.ini"
start

# 1. A middle click on capture tool button 4 opens the capture settings on it.
xy=$(p tbbutton 13 4)
check "capture tool button 4 found ($xy)" '[ -n "$xy" ]'
set -- $xy
click_at "$1" "$2" 2
check_within 10 "the capture settings open" '[ -n "$(dialog キャプチャ設定)" ]'
check "it shows command 4" '[ -n "$(p child キャプチャ設定 Button "[Grab]の設定")" ]'
screenshot "$shots/capture_settings.png"

# 2. The user clicks the hot-key field and presses Ctrl+Shift+F11, then OK.
focus_dialog() { local w; w=$(dialog "$1"); xdotool windowfocus "$w" 2>/dev/null; }
focus_dialog キャプチャ設定
click_child キャプチャ設定 msctls_hotkey32 '*'
xdotool key ctrl+shift+F11
# (HOTKEYF_SHIFT | HOTKEYF_CONTROL, VK_F11)
check_within 10 "the hot-key field shows Ctrl+Shift+F11" '[ "$(p hotkeyctl キャプチャ設定)" = "3 122" ]'
screenshot "$shots/capture_settings_key.png"
click_child キャプチャ設定 Button OK
check_within 10 "OK closes the capture settings" '[ -z "$(dialog キャプチャ設定)" ] && answers'
before=$(count)
focus
xdotool key ctrl+shift+F11
check_within 10 "the new key captures into the list" '[ "$(count)" -gt "$before" ]'
n=$(count)
xdotool key ctrl+F5
check "the old key no longer captures" '! wait_until -q "[ \$(count) -gt $n ]" 2'

# 3. The options dialog: "複数起動を許可する" ticked and OK'd is kept at exit.
xy=$(p tbbutton 4 2)
check "options tool button found ($xy)" '[ -n "$xy" ]'
set -- $xy
click_at "$1" "$2"
check_within 10 "the options dialog opens" '[ -n "$(dialog 動作設定)" ]'
screenshot "$shots/options.png"
check "multiple instances are off" '[ "$(p child 動作設定 Button 複数起動を許可する | cut -d" " -f3)" = 0 ]'
click_child 動作設定 Button 複数起動を許可する
check "the box is ticked" '[ "$(p child 動作設定 Button 複数起動を許可する | cut -d" " -f3)" = 1 ]'
click_child 動作設定 Button OK
check_within 10 "OK closes the options dialog" '[ -z "$(dialog 動作設定)" ]'
stop
ini=$(ini_files | head -n 1)
check "the settings file keeps the choice" 'iconv -f CP932 -t UTF-8 "$ini" | tr -d "\r" | grep -qx "AllowMultipleInstance=true"'
check "the settings file keeps the new hot key" 'iconv -f CP932 -t UTF-8 "$ini" | tr -d "\r" | grep -Eqx "Key4=(Shift\\+Ctrl|Ctrl\\+Shift)\\+F11"'

# 4. After a restart the options dialog shows it ticked.
start
xy=$(p tbbutton 4 2)
set -- $xy
click_at "$1" "$2"
check_within 10 "the options dialog opens again" '[ -n "$(dialog 動作設定)" ]'
check "after a restart the box is ticked" '[ "$(p child 動作設定 Button 複数起動を許可する | cut -d" " -f3)" = 1 ]'
click_child 動作設定 Button キャンセル
stop
clear_ini
finish
