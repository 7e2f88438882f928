// The content security policy is enforced in the real web view, not only sent: the shipped page,
// served by the program's own shell with the program's policy, gets an inline script, an inline
// event handler, a script from another origin and an image from the network, and each is refused.
// The attacks come from a test build (tests/e2e/csp-page); see lib/README.md.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, repoRoot } from './lib/index.mjs';

const dir = process.env.PELLORY_BUILD_DIR || join(repoRoot, 'build');
const bin = process.env.PELLORY_CSP_PROBE_BIN || join(dir, 'tests/PelloryCspProbe');

let s;
let server;
const requests = [];  // every request the "network" saw

before(async () => {
  if (!existsSync(bin)) throw new Error(`CSP probe not built: ${bin}`);
  server = createServer((req, res) => {
    requests.push(req.url);
    // Were they let through, these would announce themselves.
    if (req.url.endsWith('.js')) {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      res.end("window.pellory.invoke('csp_report', { ran: 'script from another origin' });");
    } else {
      res.writeHead(200, { 'Content-Type': 'image/svg+xml' });
      res.end('<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  s = await startSession();
});
after(async () => {
  await s?.close();
  server?.close();
});

test('the shipped page refuses inline scripts and handlers, and scripts and images from the network', { timeout: 120000 }, async () => {
  const origin = `http://127.0.0.1:${server.address().port}`;
  const probe = s.launch([], { bin, env: { PELLORY_CSP_ORIGIN: origin } });
  const reports = () => probe.stdoutText.split('\n').filter((l) => l.startsWith('CSP ')).map((l) => JSON.parse(l.slice(4)));
  const done = await waitFor(() => reports().find((r) => r.done), { timeout: 90000, what: 'the page\'s report' })
    .catch((e) => { throw new Error(`${e.message}\nstderr: ${probe.stderrText}`); });
  const ran = reports().filter((r) => r.ran).map((r) => r.ran);
  await probe.stop();

  // The page's own script ran (so the channel reports), and nothing else did.
  assert.deepEqual(ran, ['page script']);
  assert.equal(done.policy, 'header', 'the policy comes with the response, as the program sends it');
  assert.equal(done.script, 'error', 'the script from another origin failed to load');
  assert.equal(done.image, 'error', 'the network image failed to load');
  assert.deepEqual(requests, [], 'no request reached the network');

  // And the web view says why: one refusal for each attack.
  const blocked = done.violations.map((v) => `${v.directive} ${v.blocked}`);
  const inline = done.violations.filter((v) => v.blocked === 'inline' && v.directive.startsWith('script-src'));
  assert.equal(inline.length, 2, `inline script and inline handler refused: ${JSON.stringify(blocked)}`);
  assert.ok(done.violations.some((v) => v.blocked === `${origin}/evil.js` && v.directive.startsWith('script-src')), JSON.stringify(blocked));
  assert.ok(done.violations.some((v) => v.blocked === `${origin}/evil.png` && v.directive === 'img-src'), JSON.stringify(blocked));
});
