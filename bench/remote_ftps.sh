#!/usr/bin/env bash
# FTPS transfers against curl, each side a whole process, alternated in one
# run against one server on 127.0.0.1:
#  - remote_open of a 16 MiB file (connect and sign-in included) against
#    `curl --ssl-reqd` downloading it, from vsftpd;
#  - a forced remote_save of 16 MiB against `curl --ssl-reqd -T`, in place on
#    vsftpd (no MLST) and by the temporary file and rename on pure-ftpd.
# Answers are checked (sizes and stamps); min and median of each side are
# printed. Needs root (the throw-away account "bqtest").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
driver="$build/remote_driver"
[ -x "$driver" ] || { echo "missing $driver (make bench)"; exit 1; }
. bench/verdict.bash
[ "$(id -u)" -eq 0 ] || skip "remote_ftps.sh needs root for the servers and their account"
pure_ftpd=/opt/brightquill-test/pure-ftpd/usr/sbin/pure-ftpd
[ -x "$pure_ftpd" ] || { echo "missing $pure_ftpd (make setup)"; exit 1; }
runs=${BQ_REMOTE_BENCH_RUNS:-10}

work=$(mktemp -d /tmp/bq-ftps-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work" /home/bqtest/bq-ftps-bench-*
}
trap cleanup EXIT
chmod 755 "$work"

# The account and password the tests share.
id bqtest >/dev/null 2>&1 || useradd -m -s /bin/sh bqtest
secret=/var/tmp/brightquill-bqtest-password
if [ ! -s "$secret" ]; then
  python3 -c 'import secrets; print(secrets.token_hex(12), end="")' >"$secret.new"
  chmod 600 "$secret.new"
  echo "bqtest:$(cat "$secret.new")" | chpasswd
  mv "$secret.new" "$secret"
fi
password=$(cat "$secret")

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1 2>/dev/null
fingerprint=$(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//')
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_port() { for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.05; done; }

mkdir -m 555 "$work/empty"
vsftpd_port=$(free_port)
low=$(free_port)
cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$vsftpd_port
anonymous_enable=NO
local_enable=YES
write_enable=YES
chmod_enable=YES
ssl_enable=YES
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=YES
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$low
pasv_max_port=$((low + 40 > 65535 ? 65535 : low + 40))
secure_chroot_dir=$work/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
background=NO
CONF
/usr/sbin/vsftpd "$work/vsftpd.conf" &
pids+=($!)
cat "$work/key.pem" "$work/cert.pem" >"$work/pure-ftpd.pem"
chmod 600 "$work/pure-ftpd.pem"
pure_port=$(free_port)
low=$(free_port)
"$pure_ftpd" -S "127.0.0.1,$pure_port" -l unix -Y 2 -2 "$work/pure-ftpd.pem" -p "$low:$((low + 40 > 65535 ? 65535 : low + 40))" -f none -E &
pids+=($!)
wait_port "$vsftpd_port"
wait_port "$pure_port"

remote=/home/bqtest/bq-ftps-bench-$$
mkdir -p "$remote"
python3 -c 'import base64, os, sys; sys.stdout.write(base64.encodebytes(os.urandom(13 << 20)).decode()[: 16 << 20])' >"$remote/big.txt"
cp "$remote/big.txt" "$work/upload.txt"
for name in vsftpd.txt pure.txt curl-vsftpd.txt curl-pure.txt; do cp "$work/upload.txt" "$remote/$name"; done
chown -R bqtest: "$remote"

python3 - "$runs" "$driver" "$password" "$fingerprint" "$work" "$remote" "$vsftpd_port" "$pure_port" <<'PY'
import hashlib, os, sys
sys.path.insert(0, os.path.join(os.getcwd(), "bench"))
from remote_timing import alternate, run
runs, driver, password, fingerprint, work, remote, vsftpd, pure = sys.argv[1:9]
runs = int(runs)
upload = f"{work}/upload.txt"
expected = hashlib.sha256(open(upload, "rb").read()).hexdigest()
relative = os.path.relpath(remote, "/home/bqtest")  # curl's paths start at the login folder


def same(path):
    if hashlib.sha256(open(path, "rb").read()).hexdigest() != expected:
        sys.exit(f"{path} differs")

curl = ["curl", "-s", "--ssl-reqd", "-k", "--user", f"bqtest:{password}"]
cases = [
    ("open 16 MiB (vsftpd)",
     lambda: run([driver, "ftps-open", vsftpd, "bqtest", password, fingerprint, f"{remote}/big.txt"]),
     lambda: run([*curl, "-o", f"{work}/got.txt", f"ftp://127.0.0.1:{vsftpd}/{relative}/big.txt"]),
     lambda out: (out.split()[1] == expected or sys.exit("open answered " + out)) and same(f"{work}/got.txt"),
     "curl --ssl-reqd", 1.2),
    ("save 16 MiB in place (vsftpd)",
     lambda: run([driver, "ftps-save", vsftpd, "bqtest", password, fingerprint, f"{remote}/vsftpd.txt", upload]),
     lambda: run([*curl, "-T", upload, f"ftp://127.0.0.1:{vsftpd}/{relative}/curl-vsftpd.txt"]),
     lambda out: same(f"{remote}/vsftpd.txt") or same(f"{remote}/curl-vsftpd.txt"),
     "curl -T", 1.2),
    ("save 16 MiB by rename (pure-ftpd)",
     lambda: run([driver, "ftps-save", pure, "bqtest", password, fingerprint, f"{remote}/pure.txt", upload]),
     lambda: run([*curl, "-T", upload, f"ftp://127.0.0.1:{pure}/{relative}/curl-pure.txt"]),
     lambda out: same(f"{remote}/pure.txt") or same(f"{remote}/curl-pure.txt"),
     "curl -T", 1.2),
]
alternate(cases, runs)
PY
