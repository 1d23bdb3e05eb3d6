#!/usr/bin/env bash
# Makes the demo's TLS files anew: a CA and a certificate with its key for a
# catalog server on 127.0.0.1 and localhost, valid for 20 years. They are in
# the repository for the demo and the tests only: their keys are public, so
# they protect nothing. A deployment makes its own with catalog.sh tls-init.
#   site/tls/make-demo-tls.sh
set -euo pipefail
tls=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$tls/../catalog.sh" tls-init "$work" --name 127.0.0.1 --name localhost --days 7300 >/dev/null
mv "$work/ca.pem" "$tls/demo-only-ca.pem"
mv "$work/server-cert.pem" "$tls/demo-only-server-cert.pem"
mv "$work/server-key.pem" "$tls/demo-only-server-key.pem"
# The CA's key is not kept: the files are remade together.
echo "made $tls/demo-only-{ca,server-cert,server-key}.pem"
