// What the whole-program scenarios and benchmarks need beyond the e2e harness (harness.js):
// the fake chat server and guard service next to the program, the console driven like a user,
// the tray menu, overlay cards, and the memory of the program's process tree.
//
//   const s = await startProgramSession({ dataDir })  // harness desktop + app, and the fakes
//   s.app, s.desktop (harness objects), s.chat (fake TikFinity), s.service (fake guard service)
//   await s.restart()                  // quit through the tray, start again on the same profile
//   await s.stop()
//   await waitIn(app, label, expr, { timeout, what })   polls an expression in a page
//   await saveSettings(app, { passcode, tiktokId, apiBase, tfUrl })  fills the form and saves
//   await connectToFakes(s, tiktokId)  saves settings that use the session's fakes, waits for the chat
//   await indicators(app)              { tf, ai, words, aiLevel, ... } texts and levels
//   await recordShellCalls(app)        later shell calls of the console; sentTooltips(app),
//                                      sentAlertNames(app) read them
//   await overlayCards(app)            the overlay's cards as their text
//   await chooseTrayItem(app, 'open' | 'test' | 'quit')
//   processTreeMemory(pid)             { rssKiB, pssKiB, processes } of pid and its descendants
//   killRenderers(app)                 SIGKILL to the program's page renderers → their pids
import fs from 'node:fs';
import { startDesktop, launchApp, waitFor } from './harness.js';
import { startFakeTikFinity } from '../../../tools/fake-tikfinity/index.js';
import {
    startFakeGuardService,
    SAMPLE_WORDS_FILE,
    SAMPLE_RULES_FILE,
} from '../../../tools/fake-guard-service/index.js';

export { waitFor };

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startProgramSession({ dataDir, chat = true, service = true, serviceOptions = {} } = {}) {
    const desktop = await startDesktop();
    const session = { desktop, app: null, chat: null, service: null };
    try {
        if (chat) session.chat = await startFakeTikFinity({ port: 0 });
        if (service)
            session.service = await startFakeGuardService({
                port: 0,
                wordsFile: SAMPLE_WORDS_FILE,
                rulesFile: SAMPLE_RULES_FILE,
                ...serviceOptions,
            });
        session.app = await launchApp(desktop, { dataDir });
    } catch (error) {
        await stopAll(session);
        throw error;
    }
    // Ends the program the user's way (the tray's quit item), then starts it on the same profile.
    session.restart = async () => {
        const dir = session.app.dataDir;
        await chooseTrayItem(session.app, 'quit');
        await session.app.waitForExit(10000);
        await session.app.stop();
        session.app = await launchApp(desktop, { dataDir: dir });
        return session.app;
    };
    session.stop = () => stopAll(session);
    return session;
}

async function stopAll(session) {
    await session.app?.stop().catch(() => {});
    await session.chat?.close().catch(() => {});
    await session.service?.close().catch(() => {});
    await session.desktop.stop();
}

export function waitIn(app, label, expression, { timeout = 10000, interval = 50, what = expression } = {}) {
    return waitFor(() => app.evaluate(label, expression), { timeout, interval, what: `${label}: ${what}` });
}

const text = (id) => `document.getElementById(${JSON.stringify(id)}).textContent`;
const level = (id) => `[...document.getElementById(${JSON.stringify(id)}).classList].find((c) => c !== 'dot')`;

export async function indicators(app) {
    return app.evaluate(
        'main',
        `({ tf: ${text('txt-tf')}, tfLevel: ${level('dot-tf')},
            ai: ${text('txt-ai')}, aiLevel: ${level('dot-ai')},
            words: ${text('txt-words')}, wordsLevel: ${level('dot-words')},
            banner: document.getElementById('fatal-banner').hidden ? null : ${text('fatal-banner')} })`,
    );
}

/** Fills the settings form like a user and presses the save button; waits for its message. */
export async function saveSettings(app, { passcode, tiktokId, apiBase = '', tfUrl = '' }) {
    await app.evaluate(
        'main',
        `(() => {
            const put = (id, value) => {
                const field = document.getElementById(id);
                field.value = value;
                field.dispatchEvent(new Event('input', { bubbles: true }));
            };
            put('inp-passcode', ${JSON.stringify(passcode)});
            put('inp-tiktok-id', ${JSON.stringify(tiktokId)});
            put('inp-api-base', ${JSON.stringify(apiBase)});
            put('inp-tf-url', ${JSON.stringify(tfUrl)});
            document.getElementById('btn-save-config').click();
        })()`,
    );
    await waitIn(app, 'main', `${text('cfg-msg')} === '保存しました（監視中）'`, { what: 'the save to finish' });
}

// Points the console at the session's fake chat and guard service as a streamer would, and
// waits until the chat is connected.
export async function connectToFakes(session, tiktokId) {
    await saveSettings(session.app, {
        passcode: 'ostrel',
        tiktokId,
        apiBase: session.service.url,
        tfUrl: session.chat.url,
    });
    await waitIn(session.app, 'main', `${text('txt-tf')} === 'TikFinity 接続中'`, { what: 'the chat to connect' });
}

/**
 * From now on every shell call of the console is kept in window.__shellCalls of the main page as
 * {name, args}. The bridge itself is frozen, so the record is taken from the channel transport
 * beneath it.
 */
export async function recordShellCalls(app) {
    await app.evaluate(
        'main',
        `(() => {
            if (window.__shellCalls) return;
            window.__shellCalls = [];
            const transport = window.qt.webChannelTransport;
            const send = transport.send.bind(transport);
            transport.send = (message) => {
                try {
                    const call = JSON.parse(message);
                    if (call.method === 'invoke') window.__shellCalls.push({ name: call.args[0], args: JSON.parse(call.args[1]) });
                } catch {
                    // not a call of ours
                }
                return send(message);
            };
        })()`,
    );
}

/** Tooltip texts the console has sent since recordShellCalls. */
export function sentTooltips(app) {
    return app.evaluate(
        'main',
        `window.__shellCalls.filter((c) => c.name === 'set_tray_tooltip').map((c) => c.args.text)`,
    );
}

/** Nicknames of the alerts the console has emitted since recordShellCalls, in order. */
export function sentAlertNames(app) {
    return app.evaluate(
        'main',
        `window.__shellCalls.filter((c) => c.name === 'event.emit' && c.args.event === 'solvenna:alert').map((c) => c.args.payload.nickname)`,
    );
}

/** The overlay's cards, newest first, each as {title, tag, nameWarn, meta, snippet, html}. */
export function overlayCards(app) {
    return app.evaluate(
        'overlay',
        `[...document.querySelectorAll('#alert-stack .alert-card')].map((card) => {
            const part = (cls) => card.querySelector('.' + cls)?.textContent ?? null;
            return { title: part('alert-title'), tag: part('alert-tag'), nameWarn: part('alert-name-warn'),
                     meta: part('alert-meta'), snippet: part('alert-snippet'), html: card.innerHTML };
        })`,
    );
}

/** Opens the tray menu with a right click and chooses the item by its id. */
export async function chooseTrayItem(app, item) {
    const index = ['open', 'test', 'quit'].indexOf(item);
    if (index < 0) throw new Error(`no tray item ${item}`);
    const x = app.desktop.x;
    const visible = async () =>
        (await x('xdotool', 'search', '--onlyvisible', '--class', 'solvenna').catch(() => ''))
            .split('\n')
            .filter(Boolean);
    const before = new Set(await visible());
    await app.clickTray(3);
    const menu = await waitFor(
        async () => {
            for (const id of await visible()) {
                if (before.has(id)) continue;
                const info = await x('xwininfo', '-id', id);
                const num = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
                const g = {
                    id,
                    x: num('Absolute upper-left X'),
                    y: num('Absolute upper-left Y'),
                    width: num('Width'),
                    height: num('Height'),
                };
                if (g.height > 30 && g.height < 200 && g.width < 400) return g;
            }
            return null;
        },
        { timeout: 5000, what: 'the tray menu' },
    );
    // Three items of equal height fill the menu.
    const y = menu.y + Math.round((menu.height * (2 * index + 1)) / 6);
    await x('xdotool', 'mousemove', String(menu.x + Math.round(menu.width / 2)), String(y));
    await sleep(150); // the menu highlights the item under the pointer before it takes the click
    await x('xdotool', 'click', '1');
}

/** A process and all its descendants, from /proc: their pids, the root first. */
export function processTree(rootPid) {
    const children = new Map();
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
            const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            if (!children.has(ppid)) children.set(ppid, []);
            children.get(ppid).push(Number(entry));
        } catch {
            // the process ended while we looked
        }
    }
    const pids = [];
    const stack = [rootPid];
    while (stack.length) {
        const pid = stack.pop();
        pids.push(pid);
        stack.push(...(children.get(pid) ?? []));
    }
    return pids;
}

/** Resident memory of a process and all its descendants, from /proc. */
export function processTreeMemory(rootPid) {
    let rssKiB = 0;
    let pssKiB = 0;
    let processes = 0;
    for (const pid of processTree(rootPid)) {
        try {
            const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
            rssKiB += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
            pssKiB += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
            processes += 1;
        } catch {
            continue;
        }
    }
    return { rssKiB, pssKiB, processes };
}

/**
 * Kills (SIGKILL) the program's page renderers; returns their pids. The web engine forks each
 * renderer from its zygote process, and a forked renderer keeps the zygote's command line
 * (--type=zygote): a renderer is a zygote's child.
 */
export function killRenderers(app) {
    const isZygote = (pid) => {
        try {
            return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').includes('--type=zygote');
        } catch {
            return false;
        }
    };
    const zygotes = processTree(app.pid).filter(isZygote);
    const renderers = zygotes.flatMap((zygote) => processTree(zygote).slice(1)).filter(isZygote);
    for (const pid of renderers) process.kill(pid, 'SIGKILL');
    return renderers;
}
