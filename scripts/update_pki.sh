#!/usr/bin/env bash
# Makes the certificates of an update test run in folder $1: a TLS CA with a
# leaf for 127.0.0.1, and a publisher CA with a code-signing signer, an expired
# signer and one with another subject, plus a signer from another CA.
# Sign a file with: openssl cms -sign -binary -outform DER -in F -out F.p7s \
#   -signer $1/signer.pem -inkey $1/signer.key
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
subject="/C=US/ST=Oregon/L=Portland/O=Tavrin LLC/CN=Brightquill"

ca() {  # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 30 -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# issue name ca subject extensions [startdate enddate]
issue() {
  local name=$1 issuer=$2 subj=$3 ext=$4 start=${5:-} end=${6:-}
  openssl req -new -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "$subj" 2>/dev/null
  printf '%s\n' "$ext" > "$name.ext"
  mkdir -p "ca-$issuer"
  touch "ca-$issuer/index.txt"
  [ -f "ca-$issuer/serial" ] || printf '1000\n' > "ca-$issuer/serial"
  cat > "ca-$issuer/ca.cnf" <<CNF
[ca]
default_ca = this
[this]
dir = ca-$issuer
database = ca-$issuer/index.txt
serial = ca-$issuer/serial
new_certs_dir = ca-$issuer
certificate = $issuer.pem
private_key = $issuer.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
commonName = supplied
CNF
  local dates=(-days 30)
  if [ -n "$start" ]; then dates=(-startdate "$start" -enddate "$end"); fi
  openssl ca -batch -config "ca-$issuer/ca.cnf" -in "$name.csr" -out "$name.pem" -extfile "$name.ext" \
    -notext "${dates[@]}" 2>/dev/null
  rm -f "$name.csr" "$name.ext"
}

ca tls-ca "/CN=Brightquill test TLS CA"
issue tls-leaf tls-ca "/CN=127.0.0.1" "subjectAltName=IP:127.0.0.1
extendedKeyUsage=serverAuth"

signing="keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning"
ca publisher-ca "/CN=Brightquill test publisher CA"
ca other-ca "/CN=Another test CA"
issue signer publisher-ca "$subject" "$signing"
issue expired-signer publisher-ca "$subject" "$signing" 20200101000000Z 20200102000000Z
issue wrong-subject-signer publisher-ca "/C=US/ST=Oregon/L=Portland/O=Someone Else/CN=Brightquill" "$signing"
issue other-ca-signer other-ca "$subject" "$signing"
issue mail-signer publisher-ca "$subject" "keyUsage=critical,digitalSignature
extendedKeyUsage=emailProtection"
