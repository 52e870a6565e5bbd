#!/bin/sh
# Test certificates for the PEM reader of certificate errors: an RSA and an ECDSA self-signed
# certificate made by openssl, each with the DER bytes that "openssl x509 -outform DER" gives,
# written to vexo/internal/platform/testdata/pem/. Run again to renew them.
set -eu
out=$(dirname "$0")/../vexo/internal/platform/testdata/pem
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/rsa.key" -out "$out/rsa.pem" \
  -days 3650 -subj "/CN=rsa.test" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$tmp/ec.key" \
  -out "$out/ec.pem" -days 3650 -subj "/CN=ec.test" 2>/dev/null
for k in rsa ec; do
  openssl x509 -in "$out/$k.pem" -outform DER -out "$out/$k.der"
done
