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
const requestTimeout = 25000;
const mailScopes = new Set([
  'https://www.googleapis.com/auth/gmail.readonly',
  'https://www.googleapis.com/auth/gmail.modify',
  'https://mail.google.com/',
]);

class Failure extends Error {
  constructor(code) {
    super(code);
    this.code = code;
  }
}

function print(object) {
  process.stdout.write(JSON.stringify(object) + '\n');
}

// The service address; tests point it at a stand-in on the loopback address, nothing else may replace it.
function apiBase() {
  const given = process.env.INTERN_MAIL_API;
  if (given && (given.startsWith('https://') || /^http:\/\/127\.0\.0\.1:\d+\//.test(given)))
    return given.endsWith('/') ? given : given + '/';
  return 'https://gmail.googleapis.com/gmail/v1/users/me/';
}

function accessToken(account) {
  const file = path.join(os.homedir(), '.config', 'brindlemoor', `token-${account}.json`);
  let token;
  try {
    token = JSON.parse(fs.readFileSync(file, 'utf8'));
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

async function get(token, relative) {
  let response;
  try {
    response = await fetch(apiBase() + relative, {
      headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
      redirect: 'error',
      signal: AbortSignal.timeout(requestTimeout),
    });
  } catch {
    throw new Failure('mail_unavailable');
  }
  if (response.status === 401 || response.status === 403) throw new Failure('mail_sign_in_required');
  if (response.status === 404) throw new Failure('not_found');
  if (!response.ok) throw new Failure('mail_unavailable');
  try {
    return await response.json();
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

function htmlText(html) {
  return html
    .replace(/<(script|style)[\s\S]*?<\/\1\s*>/gi, '')
    .replace(/<br\s*\/?>|<\/(p|div|li|tr|h\d)>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/&nbsp;/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'").replace(/&amp;/g, '&')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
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
  const messages = await Promise.all(found.map((entry) =>
    get(token, `messages/${encodeURIComponent(String(entry.id))}?format=metadata&${fields}`).then(summary)));
  return {
    ok: true,
    query,
    shown: messages.length,
    result_size_estimate: Number.isFinite(list.resultSizeEstimate) ? list.resultSizeEstimate : messages.length,
    messages,
  };
}

async function thread(token, id) {
  const whole = await get(token, `threads/${encodeURIComponent(id)}?format=full`);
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
    const token = accessToken(account);
    print(op === 'search' ? await search(token, argument) : await thread(token, argument));
  } catch (error) {
    print({ ok: false, error: error instanceof Failure ? error.code : 'mail_unavailable' });
  }
}

await main();
