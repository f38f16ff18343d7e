#!/bin/sh
# Renders a man page, which must give no warning, and checks that its SYNOPSIS
# shows the usage line of the program's --help and both conventional switches.
# Usage: man_page_test.sh PAGE PROGRAM
set -u
page=$1
program=$2

warnings=$(groff -ww -man -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"
  echo "$warnings"
  exit 1
fi

synopsis=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null |
  sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | tr -s ' \n' '  ')
usage=$("$program" --help | head -n 1 | sed 's/^Usage: //')
for wanted in "$usage" "--help" "--version"; do
  case "$synopsis" in
    *"$wanted"*) ;;
    *)
      echo "The SYNOPSIS of $page does not show: $wanted"
      echo "It shows: $synopsis"
      exit 1
      ;;
  esac
done
echo "$page: no warning; SYNOPSIS shows: $usage"
