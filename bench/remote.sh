#!/usr/bin/env bash
# SFTP transfers against OpenSSH's own clients, each side a whole process,
# alternated in one run against one sshd on 127.0.0.1 with one key file:
#  - remote_open of a 16 MiB file (connect and sign-in included) against
#    `sftp -b` getting the same file;
#  - a forced remote_save of 16 MiB against an `scp` upload of the same file;
#  - connect and sign-in alone against `ssh -o BatchMode=yes host true`.
# Answers are checked (the sizes and the stamps of the files); min and median
# of each side are printed. Needs root (the throw-away account "bqtest").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
driver="$build/remote_driver"
[ -x "$driver" ] || { echo "missing $driver (make bench)"; exit 1; }
. bench/verdict.bash
[ "$(id -u)" -eq 0 ] || skip "remote.sh needs root for the sshd and its account"
runs=${BQ_REMOTE_BENCH_RUNS:-10}

work=$(mktemp -d /tmp/bq-remote-bench.XXXXXX)
sshd_pid=
cleanup() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null || true
  rm -rf "$work" /home/bqtest/bq-bench-*
}
trap cleanup EXIT
chmod 755 "$work"

# The account the native tests and the end-to-end tests share.
id bqtest >/dev/null 2>&1 || useradd -m -s /bin/sh bqtest
mkdir -p /run/sshd
for t in ed25519 ecdsa rsa; do ssh-keygen -q -t "$t" -N '' -f "$work/hk_$t"; done
ssh-keygen -q -t ed25519 -N '' -f "$work/client"
cp "$work/client.pub" "$work/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/sshd_config" <<CONF
ListenAddress 127.0.0.1:$port
HostKey $work/hk_ed25519
HostKey $work/hk_ecdsa
HostKey $work/hk_rsa
PidFile $work/pid
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
StrictModes no
AllowUsers bqtest
AuthorizedKeysFile $work/authorized_keys
Subsystem sftp internal-sftp
CONF
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done

remote=/home/bqtest/bq-bench-$$
mkdir -p "$remote"
python3 -c 'import base64, os, sys; sys.stdout.write(base64.encodebytes(os.urandom(13 << 20)).decode()[: 16 << 20])' >"$remote/big.txt"
cp "$remote/big.txt" "$work/upload.txt"
chown -R bqtest: "$remote"
fingerprint=$("$driver" fingerprint "$port")
ssh_options=(-i "$work/client" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile="$work/known_hosts"
  -o IdentitiesOnly=yes -o ControlMaster=no -F /dev/null)
echo "get $remote/big.txt $work/got.txt" >"$work/batch"

python3 - "$runs" "$driver" "$port" "$work" "$remote" "$fingerprint" "${ssh_options[@]}" <<'PY'
import hashlib, os, sys
sys.path.insert(0, os.path.join(os.getcwd(), "bench"))
from remote_timing import alternate, run
runs, driver, port, work, remote, fingerprint = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
ssh = sys.argv[7:]
key = f"{work}/client"
big, upload = f"{remote}/big.txt", f"{work}/upload.txt"
expected = hashlib.sha256(open(upload, "rb").read()).hexdigest()


def check_file(path):
    digest = hashlib.sha256(open(path, "rb").read()).hexdigest()
    if digest != expected:
        sys.exit(f"{path} differs")

cases = [
    ("open 16 MiB",
        lambda: run([driver, "open", port, "bqtest", key, fingerprint, big]),
        lambda: run(["sftp", "-q", "-b", f"{work}/batch", "-P", port, *ssh, "bqtest@127.0.0.1"]),
        lambda ours: ((ours.split()[0] == str(16 << 20) and ours.split()[1] == expected) or sys.exit("open answered " + ours)) and check_file(f"{work}/got.txt"),
        "sftp -b get", 1.2,
    ),
    ("save 16 MiB",
        lambda: run([driver, "save", port, "bqtest", key, fingerprint, f"{remote}/saved.txt", upload]),
        lambda: run(["scp", "-q", "-P", port, *ssh, upload, f"bqtest@127.0.0.1:{remote}/copied.txt"]),
        lambda ours: (ours.strip() == expected or sys.exit("save answered " + ours)) and (check_file(f"{remote}/saved.txt"), check_file(f"{remote}/copied.txt")),
        "scp upload", 1.3,
    ),
    ("connect and sign in",
        lambda: run([driver, "connect", port, "bqtest", key, fingerprint]),
        lambda: run(["ssh", "-p", port, *ssh, "bqtest@127.0.0.1", "true"]),
        lambda ours: None,
        "ssh -o BatchMode=yes true",
    ),
]
alternate(cases, runs)
PY
