#!/bin/sh
# Installs the package the way the README tells a Debian 12 user to, with no
# network: a virtual environment that sees Debian's setuptools and wheel,
# and pip told to build with them and to ask no package index. The install
# runs in a network namespace of its own (when the system lets us make one),
# so a step that tried to download anything would fail here.
#
# usage: offline_install.sh PACKAGE_DIR LIBRARY
#   PACKAGE_DIR  the package's source directory (python/)
#   LIBRARY      the libtavrin.so.9 the installed package is to load
set -eu
package_dir=$1
library=$(realpath "$2")
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# A copy of the sources: a build leaves build/ and *.egg-info beside them.
mkdir "$work/python"
cp -R "$package_dir/pyproject.toml" "$package_dir/README.md" "$package_dir/tavrin" "$work/python/"
find "$work/python" -name __pycache__ -prune -exec rm -rf {} +

install_command="$python -m venv --system-site-packages venv && venv/bin/pip install --no-build-isolation --no-index ./python"
cd "$work"
if unshare --net true 2>/dev/null; then
  isolate="unshare --net"
else
  echo "note: no network namespace available; installing with the network present" >&2
  isolate=""
fi
PIP_DISABLE_PIP_VERSION_CHECK=1 $isolate sh -c "$install_command" >install.log 2>&1 || {
  cat install.log >&2
  echo "FAILED: $install_command" >&2
  exit 1
}

# The installed copy, not the sources, is what imports, and it works.
cd /
TAVRIN_LIBRARY=$library "$work/venv/bin/python" - "$work/venv" <<'EOF'
import os, sys
import tavrin
venv = os.path.realpath(sys.argv[1])
where = os.path.realpath(tavrin.__file__)
assert where.startswith(venv + os.sep), f"imported {where}, not the installed package"
assert os.path.exists(os.path.join(os.path.dirname(where), "py.typed")), "py.typed not installed"
assert tavrin.VERSION == tavrin.__version__, (tavrin.VERSION, tavrin.__version__)
print(f"installed tavrin {tavrin.__version__} at {os.path.dirname(where)}")
EOF
TAVRIN_LIBRARY=$library "$work/venv/bin/python" -m tavrin --version
