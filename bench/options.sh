# The interface every bench/*/run shares; sourced, not run.
#   --engine PATH  the gwpp-engine to measure (default: the CI build's)
#   --work DIR     inputs, outputs and results (default: /tmp/gwpp-bench-<name>); inputs already
#                  there are reused
# Other options are left in bench_rest for the script. Each script ends with one line
# "summary: <case> <ratio> (goal <goal>), ...".
bench_options() { # <name> [options...]
  local name=$1
  shift
  bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  engine=$bench_root/build/ci/Glyphwick++/Resources/gwpp-engine
  work=/tmp/gwpp-bench-$name
  bench_rest=()
  while [ $# -gt 0 ]; do
    case $1 in
      --engine) engine=$(realpath "$2"); shift 2 ;;
      --work) work=$2; shift 2 ;;
      -h | --help) sed -n '2,/^set /p' "$0" | sed '$d'; exit 0 ;;
      *) bench_rest+=("$1"); shift ;;
    esac
  done
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
}

# Refuses options the script does not know.
bench_no_more_options() {
  if [ ${#bench_rest[@]} -gt 0 ]; then
    echo "unknown option: ${bench_rest[0]} (use --engine PATH, --work DIR)" >&2
    exit 2
  fi
}
