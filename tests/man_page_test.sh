#!/bin/sh
# Renders a man page, which must give no warning, and holds it and the program's
# --help to each other: the SYNOPSIS shows the usage line of --help and both
# conventional switches, and the OPTIONS section and --help name the same options.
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

rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
help=$("$program" --help)
synopsis=$(echo "$rendered" | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | tr -s ' \n' '  ')
usage=$(echo "$help" | head -n 1 | sed 's/^Usage: //')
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

# An option is a word that begins a line of the OPTIONS section, or of the option
# list of --help (indented by two blanks).
page_options=$(echo "$rendered" | sed -n '/^OPTIONS/,/^[A-Z]/p' |
  sed -n 's/^ *\(-[-a-z]*\).*/\1/p' | sort -u)
help_options=$(echo "$help" | sed -n 's/^  \(-[-a-z]*\) .*/\1/p' | sort -u)
if [ -z "$page_options" ] || [ "$page_options" != "$help_options" ]; then
  echo "The OPTIONS of $page and $program --help differ:"
  echo "page: $page_options"
  echo "--help: $help_options"
  exit 1
fi
echo "$page: no warning; SYNOPSIS shows: $usage; options:" $page_options
