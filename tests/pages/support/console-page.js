// Support for the console page tests: one rig per test file (static server, Chromium, the fake
// chat server and the fake guard service, all on loopback) and a fresh page per test.
import { startStaticServer, launchBrowser, installFakeBridge, bridgeCalls } from './harness.js';
import { startFakeTikFinity } from '../../../tools/fake-tikfinity/index.js';
import { startFakeGuardService } from '../../../tools/fake-guard-service/index.js';

export const SETTINGS_KEY = 'solvenna_settings_v1';
export const PERSONAL_KEY = 'solvenna_personal_words_v1';

/** A small shared dictionary; the last entry normalises to one character and is dropped. */
export const WORDS = [
    {
        id: 1,
        word: 'しね',
        normalized: 'しね',
        category: 'violence',
        note: 'ひらがな表記',
        added_by_tiktok_id: 'alice',
    },
    { id: 2, word: 'ころす', normalized: 'ころす', category: 'other', note: '', added_by_tiktok_id: '' },
    {
        id: 3,
        word: 'てんあんもん',
        normalized: 'てんあんもん',
        category: 'political',
        note: '音声認識でBAN',
        added_by_tiktok_id: 'bob',
    },
    { id: 4, word: 'ばか', normalized: 'ばか', category: 'mystery', note: '', added_by_tiktok_id: 'carol' },
    { id: 5, word: '!a!', normalized: 'a', category: 'other', note: '', added_by_tiktok_id: '' },
];

/** The service's own judgement: a comment or name holding one of these words is dangerous. */
export const RULES = [{ word: 'やばいこと', category: 'sexual', reason: 'AIが危険と判定', mode: 'ai' }];

export async function startRig() {
    const server = await startStaticServer();
    const browser = await launchBrowser();
    const chat = await startFakeTikFinity({ port: 0 });
    const svc = await startFakeGuardService({ port: 0, words: WORDS, rules: RULES });
    return {
        server,
        browser,
        chat,
        svc,
        /** Back to the rig's initial dictionary, rules, failures and request log. */
        reset() {
            svc.reset();
            svc.setWords(WORDS);
            svc.setRules(RULES);
            chat.refuse(false);
        },
        async close() {
            await browser?.close();
            await chat?.close();
            await svc?.close();
            await server?.close();
        },
    };
}

/** A stored settings record that is configured for the rig's fakes. */
export function configuredSettings(rig, extra = {}) {
    return {
        clientId: 'test-client-0001',
        passcode: rig.svc.passcode,
        tiktokId: 'streamer_one',
        apiBase: rig.svc.url,
        tikfinityUrl: rig.chat.url,
        contentProtected: true,
        playSound: false,
        ...extra,
    };
}

/**
 * Opens the console in a fresh context (fresh page storage).
 * - `settings`: an object stored as JSON, a text stored as is, or null for nothing stored;
 *   by default a record configured for the rig.
 * - `personal`: same for the personal words.
 * - `bridge`: true for the recording fake bridge, false for none, or a function run as an init
 *   script after the fake (to replace parts of it).
 * - `init`: an extra init script (with `initArg`) run before the page's scripts.
 * - `clock`: install Playwright's fake clock before the page loads.
 * Requests to anything but loopback are aborted, so no test ever leaves the machine.
 */
export async function openConsole(rig, options = {}) {
    const {
        settings = configuredSettings(rig),
        personal,
        bridge = true,
        answers = {},
        init,
        initArg,
        clock = false,
        viewport = { width: 760, height: 900 },
    } = options;
    const context = await rig.browser.newContext({ viewport });
    await context.route(
        (url) => !['127.0.0.1', 'localhost'].includes(url.hostname),
        (route) => route.abort('blockedbyclient'),
    );
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const seeds = [];
    if (settings !== null)
        seeds.push([SETTINGS_KEY, typeof settings === 'string' ? settings : JSON.stringify(settings)]);
    if (personal !== undefined)
        seeds.push([PERSONAL_KEY, typeof personal === 'string' ? personal : JSON.stringify(personal)]);
    // Seed the storage once, before the first load only (a reload must see what the page stored).
    await page.addInitScript((pairs) => {
        if (sessionStorage.getItem('__seeded')) return;
        sessionStorage.setItem('__seeded', '1');
        for (const [key, value] of pairs) localStorage.setItem(key, value);
    }, seeds);
    if (bridge) await installFakeBridge(page, { answers });
    if (typeof bridge === 'function') await page.addInitScript(bridge);
    if (init) await page.addInitScript(init, initArg);
    if (clock) await page.clock.install();
    await page.goto(`${rig.server.url}settings.html`);
    return { page, errors, close: () => context.close() };
}

/** Waits until `fn(arg)` holds in the page. */
export function until(page, fn, arg, timeout = 8000) {
    return page.waitForFunction(fn, arg, { polling: 20, timeout });
}

/** The three indicators as [level, text]. */
export function indicators(page) {
    return page.evaluate(() => {
        const read = (dot, txt) => [
            document.getElementById(dot).className.replace(/^dot\s*/, ''),
            document.getElementById(txt).textContent,
        ];
        return { tf: read('dot-tf', 'txt-tf'), ai: read('dot-ai', 'txt-ai'), words: read('dot-words', 'txt-words') };
    });
}

export function waitForText(page, id, text, timeout) {
    return until(page, ([i, t]) => document.getElementById(i)?.textContent === t, [id, text], timeout);
}

/** Polls `check` on the test's side (e.g. the fakes' request logs) until it holds or time is up. */
export async function settle(check, timeout = 5000) {
    const deadline = Date.now() + timeout;
    while (!check() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
}

/** Waits until the chat client holds an open connection to the fake chat server. */
export async function waitForChat(rig, page) {
    await waitForText(page, 'txt-tf', 'TikFinity 接続中');
    await settle(() => rig.chat.clients >= 1);
}

/** Waits until the first dictionary sync has set the dictionary indicator. */
export function waitForSync(page) {
    return until(page, () => /件 同期済み$|^未設定$/.test(document.getElementById('txt-words').textContent));
}

export async function callsNamed(page, name) {
    return (await bridgeCalls(page)).filter((c) => c.name === name);
}

export function waitForCalls(page, name, count = 1, timeout) {
    return until(
        page,
        ([n, k]) => window.__bridge.calls.filter((c) => c.name === n).length >= k,
        [name, count],
        timeout,
    );
}

export function stored(page, key) {
    return page.evaluate((k) => localStorage.getItem(k), key);
}

export function historyTexts(page) {
    return page.evaluate(() =>
        [...document.querySelectorAll('#history-list > .history-item')].map((n) =>
            [...n.children].map((line) => line.textContent),
        ),
    );
}

export { bridgeCalls };

/** The category options of the add form: [value, text, selected at load]. */
export const CATEGORY_OPTIONS = [
    ['self_harm', '自傷・自殺', true],
    ['violence', '暴力・死ね系', false],
    ['political', '政治規制', false],
    ['sexual', '下ネタ・罠', false],
    ['illegal_hate', '違法薬物・差別', false],
    ['other', 'その他', false],
];
