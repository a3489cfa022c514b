#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: quick when all are present.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qtbase5-dev qttools5-dev libqt5svg5-dev libqt5opengl5-dev
  libvtk9-dev libvtk9-qt-dev libhdf5-dev
  pybind11-dev python3-dev python3-numpy python3-tk python3-h5py python3-openpyxl
  python3-venv python3-pyqt5
  libboost-filesystem-dev libxlsxwriter-dev libfast-float-dev libdeflate-dev
  libexpat1-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri libxcb1-dev libxcb-xtest0-dev
  locales
  coinor-libclp-dev coinor-libcbc-dev
  qtdeclarative5-dev qml-module-qtquick2
  openbox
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

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
