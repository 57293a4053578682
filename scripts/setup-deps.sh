#!/usr/bin/env bash
# Installs the Debian packages that building and testing Varoscope need,
# only those missing, quietly. Usage: scripts/setup-deps.sh [extra-package...]
set -euo pipefail

packages=(
  g++ cmake make ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  tzdata
  mosquitto
  nlohmann-json3-dev libmosquitto-dev mosquitto-clients
  libboost-dev
  qt6-base-dev qt6-svg-dev
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
