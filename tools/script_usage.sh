# Sourced by the scripts in tools/: their opening comment is their usage.
#   usage        prints the sourcing script's opening comment (for --help)
#   die MESSAGE  the message and a pointer to --help on standard error, status 2
#   need COMMAND...  dies unless every command is installed
#   no_options "$@"  answers --help and -h, and dies on any other option
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
die() {
  echo "$(basename "$0"): $*" >&2
  echo "Try '$0 --help' for the usage." >&2
  exit 2
}
need() {
  local c
  for c in "$@"; do
    command -v "$c" >/dev/null || die "needs $c, which is not installed"
  done
}
no_options() {
  case "${1:-}" in
    -h | --help) usage; exit 0 ;;
    -*) die "unknown option '$1'" ;;
  esac
}
