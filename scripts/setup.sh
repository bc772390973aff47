#!/usr/bin/env bash
# Installs what the build and the tests need; does nothing when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libasio-dev libfmt-dev libre2-dev libssl-dev zlib1g-dev libbrotli-dev
  libicu-dev libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libssh-dev libcurl4-openssl-dev
  libsecret-1-dev libgtest-dev libgmock-dev libbenchmark-dev libpcre2-dev libarchive-dev
  clang-19 libclang-rt-19-dev clang-format-19
  webkit2gtk-driver xvfb xauth openbox xclip xdotool x11-utils
  libwebkit2gtk-4.1-0 libx11-dev libxext-dev libegl-dev
  hunspell-en-us fonts-liberation2 fonts-dejavu-core poppler-utils
  acl attr util-linux ripgrep python3
  jq locales
  dbus-daemon libglib2.0-bin python3-gi
  openssh-server openssh-client gnome-keyring dbus libsecret-tools vsftpd
)

missing=()
# Node.js comes with the machine image when it is new enough; Debian's otherwise.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # Keep Debian from starting the servers as system services during the install.
  policy=/usr/sbin/policy-rc.d
  made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod +x "$policy"
    made_policy=1
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
  if ((made_policy)); then "${sudo_cmd[@]}" rm -f "$policy"; fi
fi

# The page runs under en_US.UTF-8 in tests and benchmarks, and GNU tools set
# beside it (sort) must collate in the same locale, not fall back to bytes.
if ! locale -a 2>/dev/null | grep -qix 'en_US.utf8'; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" sed -i 's/^# *\(en_US\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'en_US.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

# pure-ftpd conflicts with vsftpd as a Debian package (both are "ftp-server"),
# so the FTPS tests run its binary unpacked from the package instead.
pure_ftpd=/opt/brightquill-test/pure-ftpd
if [ ! -x "$pure_ftpd/usr/sbin/pure-ftpd" ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  download=$(mktemp -d)
  chmod 755 "$download"
  (cd "$download" && apt-get download -qq pure-ftpd >/dev/null 2>&1)
  "${sudo_cmd[@]}" mkdir -p "$pure_ftpd"
  "${sudo_cmd[@]}" dpkg-deb -x "$download"/pure-ftpd_*.deb "$pure_ftpd"
  rm -rf "$download"
fi

# npm packages, from the committed lock file.
stamp=web/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ web/package-lock.json -nt "$stamp" ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
