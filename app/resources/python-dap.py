# The built-in Python debug adapter: speaks the debug adapter protocol over stdin and stdout.
import runpy
import sys

sys.argv[0] = "debugpy.adapter"
runpy.run_module("debugpy.adapter", run_name="__main__", alter_sys=True)
