// The intern's mail lookups, read-only, for the account in GTASKS_ACCOUNT:
//   node mail.mjs search <query>      at most 10 messages, newest first, with sender, subject, date and snippet
//   node mail.mjs thread <thread id>  the last 8 messages of the thread, bodies cut to 5000 characters
// It prints one JSON object: {"ok":true,...} with "messages", or {"ok":false,"error":...}, where
// "mail_sign_in_required" means the account's sign-in has no usable mail access. It uses the access token that
// the user's sign-in tool keeps in ~/.config/brindlemoor/token-<account>.json, never writes that file and never
// prints the token.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const searchLimit = 10;
const threadLimit = 8;
const bodyLimit = 5000;
// One deadline for the whole lookup, so that it answers within the runner's 30 seconds however slowly the
// service sends.
const lookupTimeout = 25000;
// A thread of eight messages with their HTML is well under this; a longer answer is not the service's.
const responseLimit = 16 * 1024 * 1024;
const tokenFileLimit = 64 * 1024;
const providerOrigin = 'https://gmail.googleapis.com';
// Identifiers the service gives are letters, digits, "-" and "_"; anything else could reach another path.
const plainId = /^[A-Za-z0-9_-]{1,500}$/;
const mailScopes = new Set([
  'https://www.googleapis.com/auth/gmail.readonly',
  'https://www.googleapis.com/auth/gmail.modify',
  'https://mail.google.com/',
]);

class Failure extends Error {
  constructor(code, detail) {
    super(code);
    this.code = code;
    this.detail = detail;
  }
}

function print(object) {
  process.stdout.write(JSON.stringify(object) + '\n');
}

// The service address. The token goes only to the provider or, for tests, a stand-in on the loopback address.
function apiBase() {
  const given = process.env.INTERN_MAIL_API;
  if (!given) return providerOrigin + '/gmail/v1/users/me/';
  let url;
  try {
    url = new URL(given);
  } catch {
    url = null;
  }
  const loopback = url && url.protocol === 'http:' && (url.hostname === '127.0.0.1' || url.hostname === '[::1]');
  const provider = url && url.origin === providerOrigin;
  if (!url || !(loopback || provider) || url.username || url.password || url.search || url.hash) {
    throw new Failure('mail_api_refused',
      `INTERN_MAIL_API may only name ${providerOrigin} or an http address on 127.0.0.1 or [::1]`);
  }
  return url.href.endsWith('/') ? url.href : url.href + '/';
}

// The token file's text: a regular file of bounded size only. Opening without blocking, then checking what was
// opened, keeps a pipe or a device in its place from holding or swelling the read.
function tokenText(file) {
  let descriptor;
  try {
    descriptor = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOCTTY);
  } catch {
    return null;
  }
  try {
    const info = fs.fstatSync(descriptor);
    if (!info.isFile() || info.size > tokenFileLimit) return null;
    const buffer = Buffer.alloc(tokenFileLimit + 1);
    let length = 0;
    for (;;) {
      const read = fs.readSync(descriptor, buffer, length, buffer.length - length, null);
      if (read === 0) break;
      length += read;
      if (length > tokenFileLimit) return null;
    }
    return buffer.subarray(0, length).toString('utf8');
  } catch {
    return null;
  } finally {
    fs.closeSync(descriptor);
  }
}

function accessToken(account) {
  const file = path.join(os.homedir(), '.config', 'brindlemoor', `token-${account}.json`);
  let token;
  try {
    token = JSON.parse(tokenText(file));
  } catch {
    throw new Failure('mail_sign_in_required');
  }
  if (!token || typeof token !== 'object') throw new Failure('mail_sign_in_required');
  const scopes = typeof token.scope === 'string' ? token.scope.split(' ') : [];
  if (!scopes.some((scope) => mailScopes.has(scope))) throw new Failure('mail_sign_in_required');
  if (typeof token.access_token !== 'string' || token.access_token === '') throw new Failure('mail_sign_in_required');
  // Google's libraries write the expiry in milliseconds ("expiry_date") or as a date ("expiry").
  const expiry = typeof token.expiry_date === 'number' ? token.expiry_date
    : typeof token.expiry === 'string' ? Date.parse(token.expiry) : NaN;
  if (Number.isFinite(expiry) && expiry <= Date.now()) throw new Failure('mail_sign_in_required');
  return token.access_token;
}

// Ends every request still running when the lookup's deadline passes.
const deadline = new AbortController();
let deadlineTimer = null;

function startDeadline() {
  deadlineTimer = setTimeout(() => deadline.abort(), lookupTimeout);
}

// Resolves or rejects as the promise does, or rejects once the deadline has passed, whichever comes first.
function beforeDeadline(promise) {
  if (deadline.signal.aborted) return Promise.reject(new Failure('mail_unavailable'));
  return new Promise((resolve, reject) => {
    const late = () => reject(new Failure('mail_unavailable'));
    deadline.signal.addEventListener('abort', late, { once: true });
    promise.then(resolve, reject).finally(() => deadline.signal.removeEventListener('abort', late));
  });
}

// The body as text, read as it arrives and given up once it passes the limit.
async function boundedText(response) {
  const declared = Number(response.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > responseLimit) throw new Failure('mail_unavailable');
  if (!response.body) return '';
  const reader = response.body.getReader();
  const chunks = [];
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await beforeDeadline(reader.read());
      if (done) break;
      length += value.byteLength;
      if (length > responseLimit) throw new Failure('mail_unavailable');
      chunks.push(value);
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    throw error instanceof Failure ? error : new Failure('mail_unavailable');
  }
  return new TextDecoder('utf-8').decode(Buffer.concat(chunks, length));
}

async function get(token, relative) {
  let response;
  try {
    response = await beforeDeadline(fetch(apiBase() + relative, {
      headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
      redirect: 'error',
      signal: deadline.signal,
    }));
  } catch {
    throw new Failure('mail_unavailable');
  }
  if (response.status === 401 || response.status === 403 || response.status === 404 || !response.ok) {
    response.body?.cancel().catch(() => {});
  }
  if (response.status === 401 || response.status === 403) throw new Failure('mail_sign_in_required');
  if (response.status === 404) throw new Failure('not_found');
  if (!response.ok) throw new Failure('mail_unavailable');
  const text = await boundedText(response);
  try {
    return JSON.parse(text);
  } catch {
    throw new Failure('mail_unavailable');
  }
}

function header(message, name) {
  const headers = (message && message.payload && message.payload.headers) || [];
  const found = headers.find((h) => h && typeof h.name === 'string' && h.name.toLowerCase() === name);
  return found && typeof found.value === 'string' ? found.value : '';
}

function summary(message) {
  const labels = Array.isArray(message.labelIds) ? message.labelIds : [];
  return {
    id: String(message.id ?? ''),
    thread_id: String(message.threadId ?? ''),
    from: header(message, 'from'),
    to: header(message, 'to'),
    subject: header(message, 'subject'),
    date: header(message, 'date'),
    snippet: typeof message.snippet === 'string' ? message.snippet : '',
    unread: labels.includes('UNREAD'),
  };
}

function decoded(part) {
  const data = part && part.body && part.body.data;
  if (typeof data !== 'string') return null;
  const bytes = Buffer.from(data, 'base64url');
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    const charset = /charset="?([^";\s]+)/i.exec(header(part, 'content-type'));
    try {
      if (charset) return new TextDecoder(charset[1]).decode(bytes);
    } catch {
      // An encoding this Node.js cannot read.
    }
    return '[Text encoding unavailable]';
  }
}

function firstOfType(part, type) {
  if (!part) return null;
  if (part.mimeType === type) {
    const text = decoded(part);
    if (text !== null) return text;
  }
  for (const child of Array.isArray(part.parts) ? part.parts : []) {
    const text = firstOfType(child, type);
    if (text !== null) return text;
  }
  return null;
}

const entities = { '&nbsp;': ' ', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'", '&amp;': '&' };

// The text of an HTML body in one pass from left to right: every search starts where the last one ended, and a
// script or style left open is looked for only once, so a hostile body costs time in proportion to its length.
function htmlText(html) {
  // Tag names match in ASCII only; lowering nothing else keeps every index the same in both strings.
  const lower = html.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
  const pieces = [];
  const unclosed = new Set();
  let at = 0;
  while (at < html.length) {
    const open = html.indexOf('<', at);
    if (open < 0) {
      pieces.push(html.slice(at));
      break;
    }
    pieces.push(html.slice(at, open));
    const close = html.indexOf('>', open + 1);
    if (close < 0) {
      // No tag ends after this one: the rest is text.
      pieces.push(html.slice(open));
      break;
    }
    const tag = lower.slice(open + 1, close);
    const block = /^(script|style)/.exec(tag);
    if (block && !unclosed.has(block[1])) {
      const end = blockEnd(lower, block[1], open + 1 + block[1].length);
      if (end >= 0) {
        at = end;
        continue;
      }
      unclosed.add(block[1]);
    }
    if (/^(br\s*\/?|\/(p|div|li|tr|h\d))$/.test(tag)) pieces.push('\n');
    at = close + 1;
  }
  return pieces.join('')
    .replace(/&(nbsp|lt|gt|quot|#39|amp);/g, (entity) => entities[entity])
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

// Where the closing tag of a script or style block ends ("</script", spaces, ">"), or -1.
function blockEnd(lower, name, from) {
  const closing = '</' + name;
  let at = from;
  for (;;) {
    const found = lower.indexOf(closing, at);
    if (found < 0) return -1;
    let after = found + closing.length;
    while (after < lower.length && /\s/.test(lower[after])) after += 1;
    if (lower[after] === '>') return after + 1;
    at = after;
  }
}

// Cut at a whole character: a pair of surrogates is never split.
function cut(text) {
  const characters = Array.from(text);
  if (characters.length <= bodyLimit) return { text, truncated: false };
  return { text: characters.slice(0, bodyLimit).join(''), truncated: true };
}

function body(message) {
  const plain = firstOfType(message.payload, 'text/plain');
  if (plain !== null) return plain;
  const html = firstOfType(message.payload, 'text/html');
  return html !== null ? htmlText(html) : '';
}

async function search(token, query) {
  const list = await get(token, `messages?maxResults=${searchLimit}&q=${encodeURIComponent(query)}`);
  const found = (Array.isArray(list.messages) ? list.messages : []).slice(0, searchLimit);
  const fields = ['From', 'To', 'Subject', 'Date'].map((name) => `metadataHeaders=${name}`).join('&');
  // An identifier from the service that is not plain is not followed.
  if (found.some((entry) => !plainId.test(String(entry && entry.id)))) throw new Failure('mail_unavailable');
  const messages = await Promise.all(found.map((entry) =>
    get(token, `messages/${entry.id}?format=metadata&${fields}`).then(summary)));
  return {
    ok: true,
    query,
    shown: messages.length,
    result_size_estimate: Number.isFinite(list.resultSizeEstimate) ? list.resultSizeEstimate : messages.length,
    messages,
  };
}

async function thread(token, id) {
  if (!plainId.test(id)) throw new Failure('invalid_id');
  const whole = await get(token, `threads/${id}?format=full`);
  const all = Array.isArray(whole.messages) ? whole.messages : [];
  const messages = all.slice(-threadLimit).map((message) => {
    const { text, truncated } = cut(body(message));
    return { ...summary(message), body: text, body_truncated: truncated };
  });
  return { ok: true, thread_id: id, message_count: all.length, shown: messages.length, messages };
}

async function main() {
  const [op, argument] = process.argv.slice(2);
  const account = process.env.GTASKS_ACCOUNT;
  if (account !== 'work' && account !== 'personal') return print({ ok: false, error: 'unknown_account' });
  if ((op !== 'search' && op !== 'thread') || typeof argument !== 'string' || argument === '')
    return print({ ok: false, error: 'usage' });
  try {
    apiBase();
    const token = accessToken(account);
    startDeadline();
    print(op === 'search' ? await search(token, argument) : await thread(token, argument));
  } catch (error) {
    const failure = { ok: false, error: error instanceof Failure ? error.code : 'mail_unavailable' };
    if (error instanceof Failure && error.detail) failure.message = error.detail;
    print(failure);
  } finally {
    clearTimeout(deadlineTimer);
    // Requests that lost a race with a failure, or the deadline, are not waited for.
    deadline.abort();
  }
}

await main();
