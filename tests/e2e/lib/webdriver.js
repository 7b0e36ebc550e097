// A small client for the W3C WebDriver protocol, enough to drive the real window:
// sessions, scripts, elements, clicks, screenshots. Speaks HTTP to WebKitWebDriver.

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(command, status, value) {
    super(`${command}: ${value?.error ?? status} ${value?.message ?? ''}`.trim());
    this.code = value?.error;
  }
}

async function call(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const value = text ? JSON.parse(text).value : null;
  if (!response.ok) throw new WebDriverError(`${method} ${path}`, response.status, value);
  return value;
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  static async create(base, capabilities) {
    const value = await call(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId, value.capabilities);
  }

  command(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  url() {
    return this.command('GET', '/url');
  }
  navigate(url) {
    return this.command('POST', '/url', { url });
  }
  windowRect() {
    return this.command('GET', '/window/rect');
  }

  // Runs `script` (a function body) in the page; `return` gives the value.
  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }
  // The last argument is the callback that ends the script.
  executeAsync(script, ...args) {
    return this.command('POST', '/execute/async', { script, args });
  }

  async find(css) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT];
  }
  async findAll(css) {
    const values = await this.command('POST', '/elements', { using: 'css selector', value: css });
    return values.map((v) => v[ELEMENT]);
  }
  // The element whose visible text is exactly `text` (after trimming), among `css` matches.
  async findByText(text, css = 'body *') {
    const id = await this.findByScript(
      `return [...document.querySelectorAll(arguments[1])].find((e) => e.innerText?.trim() === arguments[0]) ?? null;`,
      text,
      css,
    );
    if (!id) throw new WebDriverError('findByText', 404, { error: 'no such element', message: `${text} among ${css} in: ${await this.bodyText()}` });
    return id;
  }
  // The element that `script` returns, or null while it returns none.
  async findByScript(script, ...args) {
    const value = await this.execute(script, ...args);
    return value?.[ELEMENT] ?? null;
  }
  text(element) {
    return this.command('GET', `/element/${element}/text`);
  }
  click(element) {
    return this.command('POST', `/element/${element}/click`, {});
  }
  bodyText() {
    return this.execute('return document.body.innerText;');
  }

  // PNG bytes of what the window shows.
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  closeWindow() {
    return this.command('DELETE', '/window');
  }
  delete() {
    return call(this.base, 'DELETE', `/session/${this.id}`);
  }
}

// Polls `probe` until it returns a truthy value (which is returned) or time runs out.
export async function waitFor(probe, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last?.message ?? last})`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
