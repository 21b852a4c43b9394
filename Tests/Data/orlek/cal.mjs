// A stand-in for the user's calendar script. It records its arguments and environment in calls.jsonl and
// answers as control.json beside it says: "replies" maps a command word to the text printed, and "mode"
// chooses how it behaves around that ("print", "hang", "ignoreTerm", "grandchild", "hex").
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const dir = path.dirname(fileURLToPath(import.meta.url));
const control = JSON.parse(fs.readFileSync(path.join(dir, 'control.json'), 'utf8'));
fs.appendFileSync(path.join(dir, 'calls.jsonl'),
  JSON.stringify({ script: process.argv[1], argv: process.argv.slice(2), env: process.env }) + '\n');
const word = process.argv[2];
const reply = (control.replies && control.replies[word] !== undefined) ? control.replies[word] : (control.reply ?? '');
const keepAlive = () => setInterval(() => {}, 1000);

switch (control.mode ?? 'print') {
case 'hang':
  process.stdout.write(reply);
  keepAlive();
  break;
case 'ignoreTerm':
  process.on('SIGTERM', () => {});
  process.stdout.write(reply, () => fs.writeFileSync(path.join(dir, 'ready'), 'x'));
  keepAlive();
  break;
case 'grandchild': {
  const child = spawn('sleep', ['300'], { stdio: ['ignore', 'inherit', 'ignore'] });
  fs.writeFileSync(path.join(dir, 'grandchild.pid'), String(child.pid));
  process.stdout.write(reply, () => process.exit(0));
  break;
}
case 'hex':
  process.stdout.write(Buffer.from(control.hex, 'hex'));
  break;
default:
  process.stdout.write(reply);
}
