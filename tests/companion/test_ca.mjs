// SPDX-License-Identifier: MIT
// A throw-away certificate authority and a leaf for 127.0.0.1 it signs, made with the
// openssl command.
import { execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function openssl(...args) {
  execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

export function makeTestCa() {
  const dir = mkdtempSync(join(tmpdir(), 'thrumlet-companion-ca-'));
  const newKey = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  const ca = join(dir, 'ca.pem');
  openssl('req', '-x509', ...newKey, '-keyout', join(dir, 'ca.key'), '-out', ca, '-days', '2',
    '-subj', '/CN=Thrumlet Companion Test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', ...newKey, '-keyout', join(dir, 'leaf.key'), '-out', join(dir, 'leaf.csr'),
    '-subj', '/CN=127.0.0.1');
  writeFileSync(join(dir, 'leaf.ext'),
    'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', join(dir, 'leaf.csr'), '-CA', ca, '-CAkey', join(dir, 'ca.key'),
    '-CAcreateserial', '-out', join(dir, 'leaf.pem'), '-days', '2', '-extfile', join(dir, 'leaf.ext'));
  const chain = join(dir, 'chain.pem');
  writeFileSync(chain, readFileSync(join(dir, 'leaf.pem'), 'utf8') + readFileSync(ca, 'utf8'));
  // What Chromium is told to trust: the CA's public key (base64 of SHA-256 over its SPKI).
  const caKey = new X509Certificate(readFileSync(ca)).publicKey.export({ type: 'spki', format: 'der' });
  return {
    ca, chain, key: join(dir, 'leaf.key'),
    spkiHash: createHash('sha256').update(caKey).digest('base64'),
  };
}
