#!/bin/bash
# A small bulletin board for tests, with no log-in: a menu in ANSI colours, a bulletin, an echo
# of a typed line, and goodbye. It runs behind inetutils' telnetd (as its login program) or
# straight behind socat, and writes what it was sent to the log named as its first argument.
log="${1:-/dev/null}"
e=$'\e'
menu() {
  printf '%s[0m%s[2J%s[1;1H' "$e" "$e" "$e"
  printf '%s[1;33;44m  kolvane test board  %s[0m\r\n\r\n' "$e" "$e"
  printf '  %s[1;32m[1]%s[0m Bulletins\r\n' "$e" "$e"
  printf '  %s[1;32m[2]%s[0m Echo a line\r\n' "$e" "$e"
  printf '  %s[1;31m[G]%s[0m Goodbye\r\n\r\n' "$e" "$e"
  printf '%s[36mChoice:%s[0m ' "$e" "$e"
}
stty raw -echo 2>/dev/null
menu
while IFS= read -r -n1 key; do
  printf 'key %s\n' "$key" >>"$log"
  case "$key" in
    1)
      printf '\r\n%s[1;37mBulletin 1:%s[0m the board is up.\r\n' "$e" "$e"
      printf '%s[5;10H%s[35m*%s[0m\r\n' "$e" "$e" "$e"
      printf 'Press a key' ;;
    2)
      printf '\r\nType a line: '
      line=""
      while IFS= read -r -n1 c; do
        [ "$c" = $'\r' ] || [ -z "$c" ] && break
        line="$line$c"
        printf '%s' "$c"
      done
      printf 'line %s\n' "$line" >>"$log"
      printf '\r\n%s[1;36mYou said:%s[0m %s\r\n' "$e" "$e" "$line" ;;
    g|G)
      printf '\r\n%s[1;31mGoodbye.%s[0m\r\n' "$e" "$e"
      sleep 0.2
      exit 0 ;;
    *)
      menu ;;
  esac
done
