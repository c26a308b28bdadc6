// End-to-end harness: the real program (build/solvenna) on a private X server with a window
// manager and a tray host, its two pages driven through the DevTools protocol, its windows
// inspected with the X tools.
//
// API
//
//   const desktop = await startDesktop({ width = 1280, height = 800, monitors })
//       Xvfb on a free display, then openbox and trayer (a tray host at the bottom right).
//       `monitors`: [{ name, x, y, width, height }, ...] splits the one X screen into RandR
//       monitors, the first one primary (Qt and openbox see one screen each); Qt's own
//       QT_SCREEN_SCALE_FACTORS (by monitor name) in launchApp's `env` then gives them scales.
//       desktop.display           ':N'
//       desktop.width, .height    screen size in pixels
//       desktop.env               environment with DISPLAY set, for X tools you run yourself
//       await desktop.x(tool, ...args)   runs xdotool/xprop/xwininfo/… on the display → stdout
//       await desktop.screenshot(file)   PNG of the whole screen (ImageMagick `import`)
//       await desktop.trayIcons()        [{ id, x, y, width, height }, ...] of every program's
//                                        icon embedded in the tray host, in the panel's order
//       await desktop.stop()             ends trayer, openbox and Xvfb, and removes the fresh
//                                        data folders that launchApp made on this desktop
//
//   const app = await launchApp(desktop, { dataDir, env, timeout = 30000, waitForPages = true,
//                                          command = [PROGRAM], stdin = false })
//       Starts build/solvenna with a fresh HOME / XDG_DATA_HOME (or `dataDir`, to start again on
//       the same page storage), remote debugging on a free loopback port, no sandbox. Resolves
//       once both pages ("main": /settings.html, "overlay": /overlay.html) are loaded and their
//       bridge answers (at once with `waitForPages: false`). `command`: what to run instead
//       (e.g. ['nohup', PROGRAM]; it must become the program's process, as exec does).
//       `stdin`: a pipe to the program's standard input, for app.write.
//       app.dataDir, app.port, app.pid, app.desktop, app.exit ({ code, signal } once ended)
//       await app.connection(label)       the page's DevTools connection: .send(method, params);
//                                         once it has closed (the page was made afresh after
//                                         its renderer died), the next call finds the new page
//       await app.waitForPages()          both pages loaded with a bridge that answers
//       app.stderr()                      what the program wrote to standard error so far
//       app.write(text)                   writes to the program's standard input (`stdin`)
//       await app.evaluate(label, expr)   Runtime.evaluate in that page (promises awaited,
//                                         result by value); throws with the page's exception
//       await app.invoke(label, name, args)
//                                         shellBridge.invoke from that page →
//                                         { ok: true, value } or { ok: false, error }
//       await app.window(label)           { id, mapped, x, y, clientX, clientY, width, height,
//                                         title } or null: the window's X facts (x, y: outer
//                                         frame's top-left; width, height: the client area)
//       await app.windowProps(label)      xprop of the window as { NAME: 'value text' }
//       await app.activeWindowLabel()     label of the focused window, or null
//       await app.trayIcon()              { id, x, y, width, height } of the embedded icon
//       await app.clickTray(button = 1)   clicks the middle of the tray icon
//       await app.chooseTrayItem(id)      opens the tray menu (right click) and picks "open",
//                                         "test" or "quit"
//       await app.closeWindow(label)      a close request through the window manager (Alt+F4)
//       await app.waitForExit(ms)         { code, signal } once the process has ended
//       await app.stop()                  ends the program (and every process it started)
//
//   const session = await startSession(options)   startDesktop + launchApp; session.stop()
//   await waitFor(check, { timeout = 10000, interval = 50, what })
//       polls `check` until it returns a truthy value (returned) or fails after `timeout`.
//
//   prerequisites() → list of missing tools/files (empty when everything is in place).
//   Constants: ROOT, PROGRAM (build/solvenna), PAGES and TITLES by window label, TRAY_MENU.
//
// Every wait is bounded; stop() kills whole process groups, so nothing is left behind.
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import WebSocket from 'ws';

const execFileAsync = promisify(execFile);

export const ROOT = fileURLToPath(new URL('../../../', import.meta.url));
export const PROGRAM = path.join(ROOT, 'build', 'solvenna');
export const PAGES = { main: '/settings.html', overlay: '/overlay.html' };
export const TITLES = { main: 'Solvenna', overlay: 'Solvenna Overlay' };
export const TRAY_MENU = ['open', 'test', 'quit'];

const TOOLS = ['Xvfb', 'openbox', 'trayer', 'xdotool', 'xprop', 'xwininfo', 'xrandr'];

function onPath(tool) {
    return (process.env.PATH ?? '').split(':').some((dir) => dir && fs.existsSync(path.join(dir, tool)));
}

export function prerequisites() {
    const missing = TOOLS.filter((tool) => !onPath(tool));
    if (!fs.existsSync(PROGRAM)) missing.push(PROGRAM);
    return missing;
}

export async function waitFor(check, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
    const end = Date.now() + timeout;
    let lastError;
    for (;;) {
        try {
            const value = await check();
            if (value) return value;
        } catch (error) {
            lastError = error;
        }
        if (Date.now() > end) {
            throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
        }
        await new Promise((resolve) => setTimeout(resolve, interval));
    }
}

async function freePort() {
    const server = net.createServer();
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
}

// A child in its own process group, so that stopping it ends everything it started.
function startGroup(command, args, options = {}) {
    const child = spawn(command, args, { detached: true, stdio: ['ignore', 'ignore', 'pipe'], ...options });
    const exited = new Promise((resolve) => {
        child.once('exit', (code, signal) => resolve({ code, signal }));
        child.once('error', () => resolve({ code: null, signal: 'spawn-error' }));
    });
    let stderr = '';
    child.stderr?.on('data', (chunk) => {
        stderr += chunk;
    });
    async function stop(ms = 5000) {
        if (child.exitCode !== null || child.signalCode !== null) return exited;
        for (const signal of ['SIGTERM', 'SIGKILL']) {
            try {
                process.kill(-child.pid, signal);
            } catch {
                // the group is gone already
            }
            const done = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), ms))]);
            if (done) return done;
        }
        return exited;
    }
    return { child, exited, stop, stderr: () => stderr };
}

export async function startDesktop({ width = 1280, height = 800, monitors = [] } = {}) {
    // -nolisten unix would stop local clients; keep the socket, drop only TCP. -noreset keeps
    // the monitors set below: the server would otherwise reset when their client ends.
    const xvfb = spawn(
        'Xvfb',
        ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'],
        { detached: true, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
    );
    const xvfbExited = new Promise((resolve) => xvfb.once('exit', (code, signal) => resolve({ code, signal })));
    const display = await new Promise((resolve, reject) => {
        let text = '';
        const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 10000);
        xvfb.stdio[3].on('data', (chunk) => {
            text += chunk;
            if (text.includes('\n')) {
                clearTimeout(timer);
                resolve(`:${text.trim()}`);
            }
        });
        xvfb.once('exit', () => {
            clearTimeout(timer);
            reject(new Error('Xvfb ended at start'));
        });
    });
    const env = { ...process.env, DISPLAY: display };
    delete env.WAYLAND_DISPLAY;
    const x = async (tool, ...args) => (await execFileAsync(tool, args, { env, timeout: 10000 })).stdout;

    const children = [];
    // Fresh folders made for this desktop's programs; they go when the desktop stops, so a
    // test can start the program again on the same storage until then.
    const tempDirs = [];
    const stopXvfb = async () => {
        if (xvfb.exitCode === null && xvfb.signalCode === null) {
            try {
                process.kill(-xvfb.pid, 'SIGTERM');
            } catch {
                // gone already
            }
            const done = await Promise.race([xvfbExited, new Promise((r) => setTimeout(() => r(null), 5000))]);
            if (!done) {
                try {
                    process.kill(-xvfb.pid, 'SIGKILL');
                } catch {
                    // gone already
                }
                await xvfbExited;
            }
        }
    };
    const desktop = {
        display,
        width,
        height,
        monitors,
        env,
        x,
        async screenshot(file) {
            await fsp.mkdir(path.dirname(file), { recursive: true });
            await execFileAsync('import', ['-window', 'root', file], { env, timeout: 20000 });
            return file;
        },
        async trayIcons() {
            const lines = (await x('xwininfo', '-root', '-tree')).split('\n');
            const panel = lines.findIndex((line) => line.includes('"panel"'));
            if (panel < 0) return [];
            const depth = (line) => line.length - line.trimStart().length;
            const icons = [];
            // The panel's subtree: the lines below it that are indented deeper.
            for (const line of lines.slice(panel + 1)) {
                if (line.trim() && depth(line) <= depth(lines[panel])) break;
                const match =
                    /^\s+(0x[0-9a-f]+) "solvenna": \("solvenna" "solvenna"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(
                        line,
                    );
                if (match)
                    icons.push({ id: match[1], width: +match[2], height: +match[3], x: +match[4], y: +match[5] });
            }
            return icons;
        },
        tempDirs,
        async stop() {
            for (const child of children.reverse()) await child.stop();
            await stopXvfb();
            for (const dir of tempDirs.splice(0)) await fsp.rm(dir, { recursive: true, force: true });
        },
    };
    try {
        for (const [index, m] of monitors.entries()) {
            // The first monitor takes the screen's one output, which makes it the primary one.
            const geometry = `${m.width}/${m.width}x${m.height}/${m.height}+${m.x}+${m.y}`;
            await x(
                'xrandr',
                '--setmonitor',
                `${index === 0 ? '*' : ''}${m.name}`,
                geometry,
                index === 0 ? 'screen' : 'none',
            );
        }
        const wmHome = await fsp.mkdtemp(path.join(os.tmpdir(), 'solvenna-wm-'));
        tempDirs.push(wmHome);
        children.push(startGroup('openbox', ['--sm-disable'], { env: { ...env, HOME: wmHome } }));
        await waitFor(async () => (await x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK')).includes('window id'), {
            what: 'openbox',
        });
        children.push(
            startGroup(
                'trayer',
                [
                    '--edge',
                    'bottom',
                    '--align',
                    'right',
                    '--widthtype',
                    'pixel',
                    '--width',
                    '120',
                    '--height',
                    '32',
                    '--SetDockType',
                    'true',
                    '--transparent',
                    'false',
                ],
                { env },
            ),
        );
        await waitFor(async () => (await x('xwininfo', '-root', '-tree')).includes('"panel"'), {
            what: 'trayer',
        });
    } catch (error) {
        await desktop.stop();
        throw error;
    }
    return desktop;
}

// One DevTools protocol connection to a page.
class PageConnection {
    constructor(url) {
        this.url = url;
        this.nextId = 1;
        this.pending = new Map();
        this.closed = false;
    }

    async open() {
        this.socket = new WebSocket(this.url, { perMessageDeflate: false });
        await new Promise((resolve, reject) => {
            this.socket.once('open', resolve);
            this.socket.once('error', reject);
        });
        this.socket.on('message', (data) => {
            const message = JSON.parse(data.toString());
            const waiter = message.id && this.pending.get(message.id);
            if (!waiter) return;
            this.pending.delete(message.id);
            if (message.error) waiter.reject(new Error(message.error.message));
            else waiter.resolve(message.result);
        });
        this.socket.on('close', () => {
            this.closed = true;
            for (const waiter of this.pending.values()) waiter.reject(new Error('DevTools connection closed'));
            this.pending.clear();
        });
    }

    send(method, params = {}, ms = 15000) {
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.pending.delete(id);
                reject(new Error(`${method} got no answer within ${ms} ms`));
            }, ms);
            this.pending.set(id, {
                resolve: (value) => {
                    clearTimeout(timer);
                    resolve(value);
                },
                reject: (error) => {
                    clearTimeout(timer);
                    reject(error);
                },
            });
            this.socket.send(JSON.stringify({ id, method, params }));
        });
    }

    async evaluate(expression) {
        const result = await this.send('Runtime.evaluate', {
            expression,
            awaitPromise: true,
            returnByValue: true,
        });
        if (result.exceptionDetails) {
            const exception = result.exceptionDetails.exception;
            const text = exception?.description ?? exception?.value ?? result.exceptionDetails.text;
            throw new Error(String(text));
        }
        return result.result.value;
    }

    close() {
        this.socket?.terminate();
    }
}

export async function launchApp(
    desktop,
    { dataDir, env = {}, timeout = 30000, waitForPages = true, command = [PROGRAM], stdin = false } = {},
) {
    const home = dataDir ?? (await fsp.mkdtemp(path.join(os.tmpdir(), 'solvenna-home-')));
    if (!dataDir) desktop.tempDirs?.push(home);
    const port = await freePort();
    const runtimeDir = path.join(home, 'runtime');
    await fsp.mkdir(runtimeDir, { recursive: true, mode: 0o700 });
    const program = startGroup(command[0], command.slice(1), {
        cwd: home,
        stdio: [stdin ? 'pipe' : 'ignore', 'ignore', 'pipe'],
        env: {
            ...desktop.env,
            HOME: home,
            XDG_DATA_HOME: path.join(home, 'data'),
            XDG_CONFIG_HOME: path.join(home, 'config'),
            XDG_CACHE_HOME: path.join(home, 'cache'),
            XDG_RUNTIME_DIR: runtimeDir,
            QT_QPA_PLATFORM: 'xcb',
            QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
            QTWEBENGINE_DISABLE_SANDBOX: '1',
            QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --disable-background-networking',
            ...env,
        },
    });
    const connections = new Map();
    // Targets whose connection closed: a page made afresh is a new target with the same URL.
    const goneTargets = new Set();
    let exit = null;
    program.exited.then((result) => {
        exit = result;
    });
    const ended = program.exited.then((result) => {
        throw new Error(`the program ended (${JSON.stringify(result)}): ${program.stderr()}`);
    });
    ended.catch(() => {});

    const x = desktop.x;
    async function windowId(label) {
        const out = await x(
            'xdotool',
            'search',
            '--all',
            '--pid',
            String(program.child.pid),
            '--name',
            `^${TITLES[label]}$`,
        ).catch(() => '');
        // The top-level with this exact title and the program's pid.
        const ids = out.split('\n').filter(Boolean);
        for (const id of ids) {
            const info = await x('xwininfo', '-id', id);
            const title = /xwininfo: Window id: \S+ "(.*)"/.exec(info)?.[1];
            if (title === TITLES[label]) return id;
        }
        return null;
    }

    const app = {
        desktop,
        dataDir: home,
        port,
        pid: program.child.pid,
        stderr: program.stderr,
        write(text) {
            program.child.stdin.write(text);
        },
        get exit() {
            return exit;
        },

        async connection(label) {
            const known = connections.get(label);
            if (known && !known.closed) return known;
            if (known) {
                goneTargets.add(known.targetId);
                connections.delete(label);
            }
            const target = await waitFor(
                async () => {
                    const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
                    return list.find(
                        (t) => t.type === 'page' && !goneTargets.has(t.id) && new URL(t.url).pathname === PAGES[label],
                    );
                },
                { timeout, what: `the ${label} page target` },
            );
            const connection = new PageConnection(target.webSocketDebuggerUrl);
            connection.targetId = target.id;
            await connection.open();
            connections.set(label, connection);
            return connection;
        },

        async waitForPages() {
            for (const label of Object.keys(PAGES)) {
                const loaded = waitFor(
                    () =>
                        app.evaluate(
                            label,
                            `document.readyState === 'complete' && typeof window.shellBridge === 'object'`,
                        ),
                    { timeout, what: `the ${label} page to load` },
                );
                await Promise.race([loaded, ended]);
                // The bridge's channel is up once a call has been answered.
                await Promise.race([app.invoke(label, 'app.name'), ended]);
            }
        },

        async evaluate(label, expression) {
            return (await app.connection(label)).evaluate(expression);
        },

        async invoke(label, name, args) {
            const argsText = args === undefined ? 'undefined' : JSON.stringify(args);
            return app.evaluate(
                label,
                `window.shellBridge.invoke(${JSON.stringify(name)}, ${argsText}).then(
                    (value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }))`,
            );
        },

        async window(label) {
            const id = await windowId(label);
            if (!id) return null;
            const info = await x('xwininfo', '-id', id);
            const number = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
            // The outer frame: the window manager's frame around the client, if any.
            const frame = await x('xwininfo', '-id', id, '-frame').catch(() => info);
            const frameNumber = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(frame)?.[1]);
            return {
                id,
                title: TITLES[label],
                mapped: /Map State: IsViewable/.test(info),
                x: frameNumber('Absolute upper-left X'),
                y: frameNumber('Absolute upper-left Y'),
                clientX: number('Absolute upper-left X'),
                clientY: number('Absolute upper-left Y'),
                width: number('Width'),
                height: number('Height'),
            };
        },

        async windowProps(label) {
            const id = await windowId(label);
            if (!id) return null;
            const out = await x('xprop', '-id', id);
            const props = {};
            for (const line of out.split('\n')) {
                const match = /^([A-Z_a-z0-9]+)(?:\([^)]*\))?(?: =|:)\s*(.*)$/.exec(line);
                if (match) props[match[1]] = match[2];
            }
            return props;
        },

        async activeWindowLabel() {
            const active = await x('xdotool', 'getactivewindow').catch(() => '');
            const id = active.trim();
            if (!id) return null;
            for (const label of Object.keys(TITLES)) {
                const own = await windowId(label);
                if (own && Number(own) === Number(id)) return label;
            }
            return null;
        },

        async trayIcon() {
            // The icon is the program's window embedded in trayer's panel.
            return (await desktop.trayIcons())[0] ?? null;
        },

        async clickTray(button = 1) {
            const icon = await waitFor(() => app.trayIcon(), { what: 'the tray icon' });
            await x(
                'xdotool',
                'mousemove',
                String(icon.x + Math.floor(icon.width / 2)),
                String(icon.y + Math.floor(icon.height / 2)),
                'click',
                String(button),
            );
            return icon;
        },

        async chooseTrayItem(id) {
            // The menu opens on a right click; the keyboard then picks the item, counted from
            // the top, so no menu geometry is needed.
            const index = TRAY_MENU.indexOf(id);
            if (index < 0) throw new Error(`no tray menu item ${id}`);
            const visible = async () =>
                (await x('xdotool', 'search', '--onlyvisible', '--class', 'solvenna').catch(() => ''))
                    .split('\n')
                    .filter(Boolean).length;
            const before = await visible();
            await app.clickTray(3);
            await waitFor(async () => (await visible()) > before, { what: 'the tray menu' });
            const keys = [...Array(index + 1).fill('Down'), 'Return'];
            await x('xdotool', 'key', '--delay', '60', ...keys);
        },

        async closeWindow(label) {
            // A close request through the window manager (openbox binds Alt+F4 to Close).
            const id = await windowId(label);
            if (!id) throw new Error(`no ${label} window`);
            await x('xdotool', 'windowactivate', '--sync', id);
            await x('xdotool', 'key', '--clearmodifiers', 'alt+F4');
        },

        async waitForExit(ms = 10000) {
            return Promise.race([
                program.exited,
                new Promise((_, reject) =>
                    setTimeout(() => reject(new Error(`the program did not end within ${ms} ms`)), ms),
                ),
            ]);
        },

        async stop() {
            for (const connection of connections.values()) connection.close();
            connections.clear();
            return program.stop();
        },
    };

    if (!waitForPages) return app;
    try {
        await app.waitForPages();
    } catch (error) {
        await app.stop();
        throw error;
    }
    return app;
}

export async function startSession(options = {}) {
    const desktop = await startDesktop(options);
    try {
        const app = await launchApp(desktop, options);
        return {
            desktop,
            app,
            async stop() {
                await app.stop();
                await desktop.stop();
            },
        };
    } catch (error) {
        await desktop.stop();
        throw error;
    }
}
