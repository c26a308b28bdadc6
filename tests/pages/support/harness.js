// Shared support for the page tests: a static server for src/, Debian's Chromium through
// playwright-core, and a recording fake of the shell bridge.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const SRC_DIR = fileURLToPath(new URL('../../../src/', import.meta.url));
export const SCREENSHOT_DIR = fileURLToPath(new URL('../../../build/screenshots/', import.meta.url));

const CONTENT_TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.png': 'image/png',
};

/** Serves the files of `root` on 127.0.0.1 (a free port). */
export async function startStaticServer(root = SRC_DIR) {
    const server = http.createServer(async (req, res) => {
        const url = new URL(req.url, 'http://127.0.0.1');
        const file = path.join(root, decodeURIComponent(url.pathname));
        if (!file.startsWith(root)) {
            res.writeHead(403).end();
            return;
        }
        try {
            const body = await fs.readFile(file);
            res.writeHead(200, {
                'content-type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream',
                'cache-control': 'no-store',
            });
            res.end(body);
        } catch {
            res.writeHead(404).end('not found');
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    return {
        url: `http://127.0.0.1:${port}/`,
        close: () => new Promise((resolve) => server.close(resolve)),
    };
}

export const CHROMIUM_PATH = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

/**
 * Launches Debian's Chromium headless. It carries no switch that changes what a page may do
 * compared with the program's own engine: a page test must not pass on a permission the
 * program lacks (sound without a user gesture, for one).
 */
export function launchBrowser() {
    return chromium.launch({
        executablePath: CHROMIUM_PATH,
        headless: true,
        args: [
            // The tests run as root, and Chromium does not start as root with its sandbox on.
            // The sandbox walls the renderer off from the system; pages see no difference.
            '--no-sandbox',
        ],
        // Playwright's own switches that would let a page do more than in the program: run
        // timers and rendering at full speed in the background, and open pop-ups.
        ignoreDefaultArgs: [
            '--disable-background-timer-throttling',
            '--disable-backgrounding-occluded-windows',
            '--disable-renderer-backgrounding',
            '--disable-popup-blocking',
        ],
    });
}

/**
 * Installs a recording fake `window.shellBridge` before the page's scripts run.
 *
 * In the page:
 * - `window.__bridge.calls` lists every call: {kind: 'invoke'|'listen'|'emit'|'startDragging',
 *   name, args, at} in call order (`at` from performance.now()).
 * - `window.__bridge.answers[name]` decides an invoke's answer: absent resolves null; a
 *   function is called with the args and its result (or thrown error) is the answer; an object
 *   {error: text} rejects with that text; {delay: ms, value|error} answers later.
 * - `window.__bridge.fire(event, payload)` delivers an event to the page's listeners, as the
 *   shell would ({event, payload}).
 * - emit() delivers to the page's own listeners too (the shell sends every event to every
 *   page, the emitter included).
 *
 * `answers` given here are serialisable presets ({error} / {value} / {delay}).
 */
export async function installFakeBridge(page, { answers = {} } = {}) {
    await page.addInitScript((presets) => {
        const calls = [];
        const listeners = new Map();
        const answersTable = { ...presets };
        const deliver = (event, payload) => {
            for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
        };
        const answer = async (name, args) => {
            const preset = answersTable[name];
            if (preset === undefined) return null;
            if (typeof preset === 'function') return preset(args);
            if (preset.delay) await new Promise((r) => setTimeout(r, preset.delay));
            if ('error' in preset) throw preset.error;
            return preset.value ?? null;
        };
        window.__bridge = { calls, answers: answersTable, fire: deliver, listeners };
        window.shellBridge = {
            invoke(name, args = {}) {
                calls.push({ kind: 'invoke', name, args, at: performance.now() });
                return answer(name, args);
            },
            async listen(event, handler) {
                calls.push({ kind: 'listen', name: event, at: performance.now() });
                if (!listeners.has(event)) listeners.set(event, []);
                listeners.get(event).push(handler);
                return () => {
                    const list = listeners.get(event) ?? [];
                    const i = list.indexOf(handler);
                    if (i >= 0) list.splice(i, 1);
                };
            },
            async emit(event, payload) {
                calls.push({ kind: 'emit', name: event, args: payload, at: performance.now() });
                deliver(event, payload);
            },
            async startDragging() {
                calls.push({ kind: 'startDragging', name: 'startDragging', at: performance.now() });
            },
        };
    }, answers);
}

/** The calls recorded by the fake bridge so far. */
export function bridgeCalls(page) {
    return page.evaluate(() => window.__bridge.calls.map((c) => ({ ...c })));
}
