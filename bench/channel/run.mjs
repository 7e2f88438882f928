// Channel figures in the real shell (the channel probe under Xvfb + openbox):
//  - median round trip of sequential invoke calls of a host command,
//  - a listing-sized answer (100,000 entries, ~15 MB of JSON) from the host's reply to a parsed
//    object in the page,
//  - bytes per second of the local-file scheme reading a 200 MB file (JPEG-like), against
//    `cat file > /dev/null` in the same run.
// Reproduce: bash bench/channel/run.sh
import { execFileSync, execSync } from 'node:child_process';
import { writeFileSync, openSync, writeSync, closeSync } from 'node:fs';
import { join } from 'node:path';
import { startSession } from '../../tests/e2e/lib/index.mjs';
import { Probe } from '../../tests/e2e/channel-page/driver.mjs';

const CALLS = Number(process.env.CALLS || 1000);
const ENTRIES = Number(process.env.ENTRIES || 100000);
const FILE_MB = Number(process.env.FILE_MB || 200);
const RUNS = Number(process.env.RUNS || 5);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const s = await startSession();
const probe = new Probe(s);
try {
  await probe.step('main', 'interface', {}, { timeout: 60000 });

  // Warm-up, then the round trips of one cheap host command.
  await probe.step('main', 'roundTrips', { name: 'startup_file', args: {}, count: 50 });
  const trips = await probe.step('main', 'roundTrips', { name: 'startup_file', args: {}, count: CALLS }, { timeout: 120000 });

  const big = [];
  let bigBytes = 0;
  for (let i = 0; i < RUNS; i++) {
    const r = await probe.step('main', 'bigAnswer', { count: ENTRIES }, { timeout: 120000 });
    if (r.entries !== ENTRIES) throw new Error(`answer had ${r.entries} entries`);
    big.push(r.ms);
    bigBytes = r.bytes;
  }

  // Named and starting like a JPEG: the scheme serves only files that start like images.
  const file = join(s.dir, 'big.jpg');
  const chunk = Buffer.alloc(1 << 20, 0x5a);
  const fd = openSync(file, 'w');
  for (let i = 0; i < FILE_MB; i++) writeSync(fd, i ? chunk : Buffer.concat([Buffer.from([0xff, 0xd8, 0xff]), chunk.subarray(3)]));
  closeSync(fd);
  const bytes = FILE_MB << 20;
  execFileSync('cat', [file], { stdio: ['ignore', 'ignore', 'inherit'] });  // page cache warm for both
  const scheme = [];
  const cat = [];
  for (let i = 0; i < RUNS; i++) {
    const r = await probe.step('main', 'readSpeed', { path: file }, { timeout: 120000 });
    if (r.bytes !== bytes) throw new Error(`read ${r.bytes} of ${bytes} bytes`);
    scheme.push(r.ms);
    const t0 = process.hrtime.bigint();
    execSync(`cat '${file}' > /dev/null`);
    cat.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }

  const mbps = (ms) => (bytes / (1 << 20)) / (ms / 1000);
  const rows = [
    ['invoke round trip (startup_file), median over batches of 10, ' + CALLS + ' calls', median(trips).toFixed(3) + ' ms', ''],
    [`listing answer ${ENTRIES} entries (${(bigBytes / 1e6).toFixed(1)} MB JSON), host reply -> parsed, median of ${RUNS}`, median(big).toFixed(1) + ' ms', ''],
    [`local-file scheme, ${FILE_MB} MB file, fetch + stream read, median of ${RUNS}`, median(scheme).toFixed(0) + ' ms', mbps(median(scheme)).toFixed(0) + ' MiB/s'],
    [`baseline: cat file > /dev/null, median of ${RUNS}`, median(cat).toFixed(0) + ' ms', mbps(median(cat)).toFixed(0) + ' MiB/s'],
  ];
  console.log('| measure | time | throughput |\n|---|---|---|');
  for (const r of rows) console.log(`| ${r.join(' | ')} |`);
  console.log(`\nreproduce: bash bench/channel/run.sh   (CALLS=${CALLS} ENTRIES=${ENTRIES} FILE_MB=${FILE_MB} RUNS=${RUNS})`);
} finally {
  await probe.stop();
  await s.close();
}
