#!/usr/bin/env bash
# The settings dialogs on the real program, driven like a user: a middle click
# on a capture tool button opens the capture settings on that command; a hot
# key typed there and confirmed with OK captures; choosing another command in
# its list draws the shown page at once; a box ticked in the options dialog is
# in the settings file at exit and ticked again after a restart.
set -u
NAME=settings_dialogs
source "$(dirname "$0")/common.sh"
require convert-im6.q16 compare-im6.q16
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

# Command 4 captures the primary screen into the list on Ctrl+F5; command 3
# has the same capture page.
clear_ini
printf '[CaptureSetting]\r\nName3=Shot\r\nMethod3=1\r\nName4=Grab\r\nMethod4=1\r\nKey4=Ctrl+F5\r\nOutPutImageList4=true\r\nOutPutFile4=false\r\n' > "$bin/ravl_ap.ini"
start

# 1. A middle click on capture tool button 4 opens the capture settings on it.
wait_until -q '[ -n "$(p tbbutton 13 4)" ]' 10  # the tool bar shows its buttons soon after the start
xy=$(p tbbutton 13 4)
check "capture tool button 4 found ($xy)" '[ -n "$xy" ]'
set -- $xy
click_at "$1" "$2" 2
check_within 10 "the capture settings open" '[ -n "$(dialog キャプチャ設定)" ]'
check "it shows command 4" '[ -n "$(p child キャプチャ設定 Button "[Grab]の設定")" ]'
screenshot "$shots/capture_settings.png"

# 1b. Another command chosen in the list: the page "取り込み" is drawn at once,
# as it is after its tab is clicked again. The two commands' pages are alike.
# The region compared: the page's two groups (the tab strip shows the focus).
region() {
  local a b
  a=$(p childrect キャプチャ設定 Button 取り込み対象) && b=$(p childrect キャプチャ設定 Button 取り込み種別) || return 1
  set -- $a $b
  echo "$(( $5 + $7 - $1 ))x$(( $2 + $4 > $6 + $8 ? $4 : $6 + $8 - $2 ))+$1+$2"
}
page=$(region)
check "the capture page's groups found ($page)" '[ -n "$page" ]'
# PAGE_SHOT NAME: the region of the screen as NAME.png.
page_shot() { import -window root -crop "$page" +repage "$shots/$1.png" 2>/dev/null; }
same_page() { [ "$(compare-im6.q16 -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1)" = 0 ]; }
colours() { convert-im6.q16 "$shots/$1.png" -format %k info: 2>/dev/null; }
# The page shown again by its tab: the reference.
for tab in 1 0; do
  set -- $(p tabxy キャプチャ設定 $tab)
  click_at "$1" "$2"
done
# (a blank page has two colours: its groups' face and the page's)
check_within 10 "the tab shows the page again, with its texts" 'page_shot page_tab && [ "$(colours page_tab)" -gt 3 ]'
for cmd in 3:Shot 4:Grab; do
  set -- $(p dlgitemxy キャプチャ設定 ${cmd%%:*})
  click_at "$1" "$2"
  check_within 10 "the list chooses command ${cmd%%:*}" '[ -n "$(p child キャプチャ設定 Button "[${cmd#*:}]の設定")" ]'
  check_within 5 "command ${cmd%%:*}'s page is drawn at once, as after a click on its tab" \
    'page_shot page_list${cmd%%:*} && same_page page_list${cmd%%:*} page_tab'
done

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
