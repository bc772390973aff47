#!/usr/bin/env bash
# The update download and signature check against their peers, each side a
# whole process, alternated in one run on the same loopback server and files:
#  - the download of a 200 MiB release (unsigned, so it ends at the signature
#    check after a small 404 for the signature) against curl -o of the same address;
#  - verify_signature of a 200 MiB file with its SHA-256 against
#    openssl cms -verify -binary -inform DER -content of the same file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
driver="$build/update_driver"
[ -x "$driver" ] || { echo "missing $driver (make bench)"; exit 1; }
runs=${BQ_UPDATE_BENCH_RUNS:-5}
. bench/verdict.bash
need_disk 0.6 /tmp updates.sh

work=$(mktemp -d /tmp/bq-update-bench.XXXXXX)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
scripts/update_pki.sh "$work/pki" >/dev/null
version=9.0.0
release="$work/site/bench/downloads/$version/Brightquill-linux-x86_64"
mkdir -p "$(dirname "$release")" "$work/home"
head -c $((200 << 20)) /dev/urandom >"$release"
openssl cms -sign -binary -outform DER -in "$release" -out "$work/release.p7s" \
  -signer "$work/pki/signer.pem" -inkey "$work/pki/signer.key"
python3 scripts/update_server.py "$work/site" "$work/pki/tls-leaf.pem" "$work/pki/tls-leaf.key" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
site="https://127.0.0.1:$port/bench/"
address="${site}downloads/$version/Brightquill-linux-x86_64"
export SSL_CERT_FILE="$work/pki/tls-ca.pem" XDG_DATA_HOME="$work/home"
size=$((200 << 20))
unsigned="The download's signature isn't valid (it isn't signed), so it was deleted unused."

# shellcheck source=bench/timing.sh
source bench/timing.sh

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
for _ in $(seq "$runs"); do
  timed ours "$driver" download "$site" "$version"
  [ "$(cat "$work/out.ours")" = "$unsigned" ] || { echo "download answered $(cat "$work/out.ours")"; exit 1; }
  timed curl curl -sS --cacert "$SSL_CERT_FILE" -o "$work/curl.bin" "$address"
  [ "$(stat -c %s "$work/curl.bin")" = "$size" ] || { echo "curl got a short file"; exit 1; }
  rm -f "$work/curl.bin"
done
echo "download of a 200 MiB release over loopback HTTPS: ours $(stats ours); curl -o $(stats curl)"
download=$(ratio "$(median ours)" "$(median curl)")
echo "  time relative to curl -o: $download median, $(ratio "$(least ours)" "$(least curl)") best"
verdict "download of a 200 MiB release" "$(at_most "$download" 1.1)" "<= 1.1x curl -o by median" "median ${download}x"

cat "$release" >/dev/null
for _ in $(seq "$runs"); do
  timed verify "$driver" verify "$release" "$work/release.p7s" "$work/pki/publisher-ca.pem"
  [ "$(head -n1 "$work/out.verify")" = "CN=Brightquill, O=Tavrin LLC, L=Portland, S=Oregon, C=US" ] ||
    { echo "verify answered $(cat "$work/out.verify")"; exit 1; }
  timed openssl openssl cms -verify -binary -inform DER -in "$work/release.p7s" -content "$release" \
    -CAfile "$work/pki/publisher-ca.pem" -partial_chain -purpose any -out /dev/null
done
echo "verify_signature of 200 MiB with its hash: ours $(stats verify); openssl cms -verify $(stats openssl)"
checked=$(ratio "$(median verify)" "$(median openssl)")
echo "  time relative to openssl cms -verify: $checked median, $(ratio "$(least verify)" "$(least openssl)") best"
verdict "verify_signature of 200 MiB" "$(at_most "$checked" 1.0)" "<= 1.0x openssl cms -verify by median" "median ${checked}x"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
