#!/usr/bin/env bash
# Installs, as root on Debian 12, the Debian packages the build, the tests
# and the packaging (scripts/package.sh) need, and only those that are
# missing. Quick when nothing is missing.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake pkg-config make
  protobuf-compiler libprotobuf-dev
  libzmq3-dev libczmq-dev
  nlohmann-json3-dev libpoco-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev
  util-linux iproute2 procps
  clang libclang-rt-14-dev
  dpkg-dev file binutils gzip lintian man-db groff-base bash-completion jq
  python3-zmq git
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
