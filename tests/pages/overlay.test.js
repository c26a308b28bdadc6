// The alert overlay page in Chromium, with a recording shell bridge and a fake clock.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStaticServer, launchBrowser, installFakeBridge, bridgeCalls } from './support/harness.js';

const POS_KEY = 'solvenna_overlay_pos_v1';
const LIFE_MS = 10000;
const CLOCK_START = Date.UTC(2025, 0, 1);

let server;
let browser;

before(async () => {
    server = await startStaticServer();
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
});

/**
 * Opens the overlay in a fresh context (fresh page storage) with the clock faked.
 * `stored` is put under the position key before the page runs; `bridge: false` leaves the
 * page without a shell bridge; `setup` is an extra init script run after the fake bridge;
 * `reportsReady: false` skips waiting for the page's ready report.
 */
async function openOverlay({ bridge = true, answers = {}, stored, setup, setupArg, reportsReady = bridge } = {}) {
    const context = await browser.newContext({ viewport: { width: 390, height: 340 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    if (stored !== undefined) {
        await page.addInitScript(([key, value]) => localStorage.setItem(key, value), [POS_KEY, stored]);
    }
    if (bridge) await installFakeBridge(page, { answers });
    if (setup) await page.addInitScript(setup, setupArg);
    // Paused, so that only the test moves the page's time.
    await page.clock.install({ time: CLOCK_START });
    await page.clock.pauseAt(CLOCK_START + 1000);
    await page.goto(`${server.url}overlay.html`);
    if (reportsReady) await waitForCall(page, 'window_ready');
    return { page, errors, close: () => context.close() };
}

function waitForCall(page, name, count = 1) {
    return page.waitForFunction(
        ([n, k]) => window.__bridge.calls.filter((c) => c.name === n).length >= k,
        [name, count],
        { polling: 10, timeout: 10000 },
    );
}

/** Lets the page's pending promise chains run to their end. */
function flush(page) {
    return page.evaluate(async () => {
        for (let i = 0; i < 50; i++) await null;
    });
}

/** Delivers an event as the shell would and waits until the page's handlers have finished. */
async function fire(page, event, payload) {
    await page.evaluate(
        async ([e, p]) => {
            const handlers = window.__bridge.listeners.get(e) ?? [];
            await Promise.all(handlers.map((h) => h({ event: e, payload: p })));
        },
        [event, payload],
    );
    await flush(page);
}

async function tick(page, ms) {
    await page.clock.runFor(ms);
    await flush(page);
}

async function invoked(page) {
    return (await bridgeCalls(page)).filter((c) => c.kind === 'invoke').map((c) => c.name);
}

function cards(page) {
    return page.evaluate(() =>
        [...document.querySelectorAll('#alert-stack > *')].map((card) => ({
            className: card.className,
            title: card.querySelector('.alert-title')?.textContent,
            tag: card.querySelector('.alert-tag')?.textContent,
            nameWarn: card.querySelector('.alert-name-warn')?.textContent ?? null,
            meta: card.querySelector('.alert-meta')?.textContent,
            strong: card.querySelector('.alert-meta strong')?.textContent,
            snippet: card.querySelector('.alert-snippet')?.textContent ?? null,
            elements: card.querySelectorAll('*').length,
        })),
    );
}

describe('overlay document', () => {
    it('has the frame, the hidden banner and an empty card column in a transparent page', async () => {
        const { page, close } = await openOverlay();
        try {
            const doc = await page.evaluate(() => ({
                htmlClass: document.documentElement.className,
                lang: document.documentElement.lang,
                title: document.title,
                bodyClass: document.body.className,
                order: [...document.getElementById('overlay-root').children].map((e) => `${e.id}.${e.className}`),
                banner: document.getElementById('edit-banner').textContent,
                bannerDisplay: getComputedStyle(document.getElementById('edit-banner')).display,
                stack: document.getElementById('alert-stack').childElementCount,
                background: getComputedStyle(document.body).backgroundColor,
                rootWidth: document.getElementById('overlay-root').getBoundingClientRect().width,
            }));
            assert.deepEqual(doc, {
                htmlClass: 'overlay-html',
                lang: 'ja',
                title: 'Solvenna Overlay',
                bodyClass: 'overlay-body',
                order: ['edit-banner.edit-banner', 'alert-stack.alert-stack'],
                banner: 'ここをドラッグしてコメント欄の近くに配置（完了したら設定でOFF）',
                bannerDisplay: 'none',
                stack: 0,
                background: 'rgba(0, 0, 0, 0)',
                rootWidth: 390,
            });
        } finally {
            await close();
        }
    });

    it('draws the frame, banner and card parts with their own fixed looks', async () => {
        const { page, close } = await openOverlay();
        try {
            await fire(page, 'solvenna:alert', {
                target: 'both',
                reason: 'r',
                nickname: 'n',
                snippet: 's',
                mode: 'test',
            });
            await fire(page, 'solvenna:edit-mode', { editable: true });
            const looks = {
                '#overlay-root': {
                    width: '390px',
                    height: '340px',
                    paddingTop: '10px',
                    paddingLeft: '10px',
                    display: 'flex',
                    flexDirection: 'column',
                    rowGap: '8px',
                    borderTop: '2px dashed rgb(0, 113, 227)',
                    borderTopLeftRadius: '14px',
                    backgroundColor: 'rgba(255, 255, 255, 0.88)',
                    cursor: 'move',
                    boxSizing: 'border-box',
                },
                '#edit-banner': {
                    display: 'block',
                    backgroundColor: 'rgb(0, 113, 227)',
                    color: 'rgb(255, 255, 255)',
                    fontSize: '12px',
                    fontWeight: '600',
                    paddingTop: '7px',
                    paddingLeft: '10px',
                    borderTopLeftRadius: '8px',
                    textAlign: 'center',
                },
                '#alert-stack': { display: 'flex', flexDirection: 'column', rowGap: '8px' },
                '.alert-card': {
                    backgroundColor: 'rgba(24, 10, 14, 0.94)',
                    borderTop: '2px solid rgb(255, 59, 48)',
                    borderLeft: '7px solid rgb(255, 59, 48)',
                    borderTopLeftRadius: '12px',
                    paddingTop: '11px',
                    paddingLeft: '13px',
                    color: 'rgb(255, 255, 255)',
                    boxShadow: 'rgba(0, 0, 0, 0.45) 0px 8px 24px 0px',
                    animationName: 'popIn',
                    animationDuration: '0.16s',
                    animationTimingFunction: 'ease-out',
                },
                '.alert-head': {
                    display: 'flex',
                    flexDirection: 'row',
                    alignItems: 'center',
                    justifyContent: 'space-between',
                    columnGap: '6px',
                    marginBottom: '4px',
                },
                '.alert-title': { fontWeight: '800', fontSize: '15px', color: 'rgb(255, 105, 97)' },
                '.alert-tag': {
                    fontSize: '10px',
                    fontWeight: '600',
                    backgroundColor: 'rgba(255, 59, 48, 0.28)',
                    paddingTop: '2px',
                    paddingLeft: '8px',
                    borderTopLeftRadius: '980px',
                    color: 'rgb(255, 213, 210)',
                },
                '.alert-name-warn': {
                    display: 'inline-block',
                    backgroundColor: 'rgb(255, 59, 48)',
                    color: 'rgb(255, 255, 255)',
                    fontSize: '11px',
                    fontWeight: '700',
                    paddingTop: '2px',
                    paddingLeft: '8px',
                    borderTopLeftRadius: '6px',
                    marginBottom: '4px',
                },
                '.alert-meta': { fontSize: '12px', color: 'rgb(255, 216, 222)', marginBottom: '3px' },
                '.alert-snippet': {
                    fontSize: '12px',
                    color: 'rgb(229, 231, 235)',
                    backgroundColor: 'rgba(255, 255, 255, 0.1)',
                    paddingTop: '4px',
                    paddingLeft: '8px',
                    borderTopLeftRadius: '6px',
                    wordBreak: 'break-all',
                },
                body: {
                    marginTop: '0px',
                    paddingTop: '0px',
                    backgroundColor: 'rgba(0, 0, 0, 0)',
                    overflowX: 'hidden',
                    overflowY: 'hidden',
                    userSelect: 'none',
                    fontFamily: '-apple-system, BlinkMacSystemFont, "Segoe UI", "Yu Gothic UI", Meiryo, sans-serif',
                },
            };
            const got = await page.evaluate((table) => {
                const out = {};
                for (const [selector, props] of Object.entries(table)) {
                    const style = getComputedStyle(document.querySelector(selector));
                    out[selector] = Object.fromEntries(Object.keys(props).map((p) => [p, style[p]]));
                }
                const frames = [...document.styleSheets[0].cssRules].find((r) => r.name === 'popIn');
                out.popIn = [...frames.cssRules].map((f) => [f.keyText, f.style.opacity, f.style.transform]);
                return out;
            }, looks);
            assert.deepEqual(got, {
                ...looks,
                popIn: [
                    ['0%', '0', 'translateY(-6px) scale(0.97)'],
                    ['100%', '1', 'translateY(0px) scale(1)'],
                ],
            });
        } finally {
            await close();
        }
    });
});

describe('alert cards', () => {
    const card = (over) => ({
        className: 'alert-card',
        title: '読まないで！',
        tag: '即死注意 · AI検知',
        nameWarn: null,
        meta: '理由：BANリスク · 投稿者：不明',
        strong: 'BANリスク',
        snippet: null,
        ...over,
    });

    const cases = [
        {
            name: 'the test alert',
            payload: {
                id: '1-a',
                at: '9:05:07',
                target: 'both',
                category: 'political',
                categoryLabel: '政治規制',
                reason: 'テスト通知（透過チェック）',
                mode: 'test',
                nickname: 'テスト視聴者',
                snippet: 'テスト…（読むな）',
                rawComment: 'テスト通知（配信画面には透けて映りません）',
            },
            expected: card({
                tag: '政治規制 · テスト',
                nameWarn: '投稿者名も読まないで！',
                meta: '理由：テスト通知（透過チェック） · 投稿者：テスト視聴者',
                strong: 'テスト通知（透過チェック）',
                snippet: 'テスト…（読むな）',
                elements: 7,
            }),
        },
        { name: 'an empty object', payload: {}, expected: card({ elements: 5 }) },
        {
            name: 'empty values take the fallbacks',
            payload: { categoryLabel: '', reason: 0, nickname: false, snippet: '', mode: null, target: null },
            expected: card({ elements: 5 }),
        },
        {
            name: 'markup and entities show as typed',
            payload: {
                categoryLabel: '<i>cat</i>',
                reason: '<b>x</b> &amp; "q" \'a\'',
                nickname: '<img src=x onerror="window.__pwned=1">',
                snippet: '<script>window.__pwned=1</script>&lt;',
                mode: 'local<u>',
            },
            expected: card({
                tag: '<i>cat</i> · 0ms辞書',
                meta: '理由：<b>x</b> &amp; "q" \'a\' · 投稿者：<img src=x onerror="window.__pwned=1">',
                strong: '<b>x</b> &amp; "q" \'a\'',
                snippet: '<script>window.__pwned=1</script>&lt;',
                elements: 6,
            }),
        },
        {
            name: 'numbers show as text',
            payload: { nickname: 12345, reason: 7, snippet: 0.5 },
            expected: card({ meta: '理由：7 · 投稿者：12345', strong: '7', snippet: '0.5', elements: 6 }),
        },
    ];

    it('draw title, tag, name warning, meta line and snippet, escaping every value', async () => {
        const { page, errors, close } = await openOverlay();
        try {
            for (const { name, payload, expected } of cases) {
                await fire(page, 'solvenna:alert', payload);
                const [newest] = await cards(page);
                assert.deepEqual(newest, expected, name);
            }
            assert.equal(await page.evaluate(() => window.__pwned), undefined);
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });

    it('label the mode and warn about the name by target', async () => {
        const modes = [
            ['test', 'テスト'],
            ['TEST', 'AI検知'],
            ['local_shared', '0ms辞書'],
            ['local_personal', '0ms辞書'],
            ['local', '0ms辞書'],
            ['LOCAL_shared', 'AI検知'],
            ['Local_personal', 'AI検知'],
            ['cache_name', 'AI検知'],
            ['cache_comment', 'AI検知'],
            ['ai', 'AI検知'],
            ['ai_refusal', 'AI検知'],
            ['', 'AI検知'],
            [undefined, 'AI検知'],
            [0, 'AI検知'],
        ];
        const targets = [
            ['name', true],
            ['both', true],
            ['comment', false],
            ['none', false],
            ['Name', false],
            [undefined, false],
        ];
        const { page, close } = await openOverlay();
        try {
            for (const [mode, label] of modes) {
                await fire(page, 'solvenna:alert', { mode, categoryLabel: '暴力・死ね系' });
                const [newest] = await cards(page);
                assert.equal(newest.tag, `暴力・死ね系 · ${label}`, `mode ${mode}`);
            }
            for (const [target, warns] of targets) {
                await fire(page, 'solvenna:alert', { target });
                const [newest] = await cards(page);
                assert.equal(newest.nameWarn, warns ? '投稿者名も読まないで！' : null, `target ${target}`);
            }
        } finally {
            await close();
        }
    });

    it('ignore an alert without payload', async () => {
        const { page, errors, close } = await openOverlay();
        try {
            for (const payload of [null, undefined, 0, '', false]) {
                await fire(page, 'solvenna:alert', payload);
            }
            assert.equal((await cards(page)).length, 0);
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });

    it('stack newest first; a fourth card removes the oldest at once', async () => {
        const { page, close } = await openOverlay();
        try {
            for (const nickname of ['a', 'b', 'c']) {
                await fire(page, 'solvenna:alert', { nickname });
                await tick(page, 1000);
            }
            await fire(page, 'solvenna:alert', { nickname: 'd' });
            const names = (await cards(page)).map((c) => c.meta.split('投稿者：')[1]);
            assert.deepEqual(names, ['d', 'c', 'b']);
        } finally {
            await close();
        }
    });

    it('each live 10 s from its own arrival; the window hides when the last goes', async () => {
        const { page, close } = await openOverlay();
        const names = async () => (await cards(page)).map((c) => c.meta.split('投稿者：')[1]);
        try {
            // a at 0, b at 3 s, c at 5 s, d at 6 s (pushes a out)
            await fire(page, 'solvenna:alert', { nickname: 'a' });
            await tick(page, 3000);
            await fire(page, 'solvenna:alert', { nickname: 'b' });
            await tick(page, 2000);
            await fire(page, 'solvenna:alert', { nickname: 'c' });
            await tick(page, 1000);
            await fire(page, 'solvenna:alert', { nickname: 'd' });

            const steps = [
                // [advance to, cards left, hide requests so far]
                [9999, ['d', 'c', 'b'], 0],
                [10000, ['d', 'c', 'b'], 0], // a's timer fires after a has already gone
                [12999, ['d', 'c', 'b'], 0],
                [13000, ['d', 'c'], 0],
                [15000, ['d'], 0],
                [15999, ['d'], 0],
                [16000, [], 1],
            ];
            let now = 6000;
            for (const [at, left, hides] of steps) {
                await tick(page, at - now);
                now = at;
                assert.deepEqual(await names(), left, `at ${at} ms`);
                assert.equal(
                    (await invoked(page)).filter((n) => n === 'hide_overlay').length,
                    hides,
                    `hides at ${at} ms`,
                );
            }
            assert.ok(!(await invoked(page)).includes('show_overlay'), 'no show request without an earlier hide');
        } finally {
            await close();
        }
    });
});

describe('edit mode', () => {
    const state = (page) =>
        page.evaluate(() => ({
            edit: document.getElementById('overlay-root').classList.contains('edit-mode'),
            banner: getComputedStyle(document.getElementById('edit-banner')).display,
        }));

    it('turns on for a present editable and off otherwise, saving only when leaving it', async () => {
        const payloads = [
            [{ editable: true }, true],
            [{ editable: 1 }, true],
            [{ editable: 'yes' }, true],
            [{ editable: false }, false],
            [{ editable: 0 }, false],
            [{ editable: '' }, false],
            [{}, false],
            [null, false],
            [undefined, false],
        ];
        const { page, close } = await openOverlay({ answers: { get_overlay_position: { value: [5, 6] } } });
        try {
            for (const [payload, on] of payloads) {
                await fire(page, 'solvenna:edit-mode', { editable: true });
                assert.deepEqual(await state(page), { edit: true, banner: 'block' });
                const before = (await invoked(page)).length;
                await fire(page, 'solvenna:edit-mode', payload);
                const sent = (await invoked(page)).slice(before);
                const label = JSON.stringify(payload) ?? 'undefined';
                assert.deepEqual(await state(page), { edit: on, banner: on ? 'block' : 'none' }, label);
                assert.deepEqual(sent, on ? [] : ['get_overlay_position', 'hide_overlay'], label);
            }
        } finally {
            await close();
        }
    });

    it('stores the position before hiding, and hides only after the last card', async () => {
        const { page, close } = await openOverlay({ answers: { get_overlay_position: { value: [120, -40] } } });
        try {
            await fire(page, 'solvenna:edit-mode', { editable: true });
            await fire(page, 'solvenna:alert', { nickname: 'a' });
            await tick(page, 10000); // the card goes, the window stays for the edit
            assert.equal((await cards(page)).length, 0);
            await fire(page, 'solvenna:alert', { nickname: 'b' });
            await tick(page, 4000);
            assert.ok(!(await invoked(page)).includes('hide_overlay'));

            await fire(page, 'solvenna:edit-mode', { editable: false });
            assert.equal(await page.evaluate((k) => localStorage.getItem(k), POS_KEY), '{"x":120,"y":-40}');
            assert.ok(!(await invoked(page)).includes('hide_overlay'), 'a card is still showing');

            await tick(page, 6000);
            assert.deepEqual((await invoked(page)).slice(-2), ['get_overlay_position', 'hide_overlay']);

            // Off again while off: nothing stored, the idle test runs again.
            await fire(page, 'solvenna:edit-mode', { editable: false });
            assert.deepEqual((await invoked(page)).filter((n) => n === 'get_overlay_position').length, 1);
            assert.deepEqual((await invoked(page)).filter((n) => n === 'hide_overlay').length, 2);
        } finally {
            await close();
        }
    });

    it('counts as on while the position is read', async () => {
        const setup = () => {
            window.__bridge.answers.get_overlay_position = () =>
                new Promise((resolve) => {
                    window.__answerPosition = () => resolve([7, 8]);
                });
        };
        const { page, close } = await openOverlay({ setup });
        try {
            await fire(page, 'solvenna:edit-mode', { editable: true });
            await fire(page, 'solvenna:alert', {});
            await page.evaluate(() => {
                window.__bridge.fire('solvenna:edit-mode', { editable: false });
            });
            await tick(page, LIFE_MS);
            assert.equal((await cards(page)).length, 0);
            assert.ok(!(await invoked(page)).includes('hide_overlay'), 'no hide while the save waits');
            assert.equal(
                await page.evaluate(() => document.getElementById('overlay-root').className),
                'overlay-root edit-mode',
            );

            await page.evaluate(() => window.__answerPosition());
            await flush(page);
            assert.equal(await page.evaluate((k) => localStorage.getItem(k), POS_KEY), '{"x":7,"y":8}');
            assert.deepEqual((await invoked(page)).slice(-2), ['get_overlay_position', 'hide_overlay']);
        } finally {
            await close();
        }
    });

    it('keeps the earlier position when reading the position fails', async () => {
        const { page, errors, close } = await openOverlay({
            stored: '{"x":1,"y":2}',
            answers: { get_overlay_position: { error: 'overlay window not found' } },
        });
        try {
            await fire(page, 'solvenna:edit-mode', { editable: true });
            await fire(page, 'solvenna:edit-mode', { editable: false });
            assert.equal(await page.evaluate((k) => localStorage.getItem(k), POS_KEY), '{"x":1,"y":2}');
            assert.equal((await invoked(page)).at(-1), 'hide_overlay');
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });

    it('starts a drag only for a main-button press in edit mode', async () => {
        const presses = [
            [true, 'left', 1],
            [true, 'right', 0],
            [true, 'middle', 0],
            [false, 'left', 0],
        ];
        for (const [edit, button, drags] of presses) {
            const { page, close } = await openOverlay();
            try {
                if (edit) await fire(page, 'solvenna:edit-mode', { editable: true });
                await fire(page, 'solvenna:alert', {}); // a press on a card counts too
                await page.mouse.move(200, 60);
                await page.mouse.down({ button });
                await page.mouse.up({ button });
                await flush(page);
                const count = (await bridgeCalls(page)).filter((c) => c.kind === 'startDragging').length;
                assert.equal(count, drags, `${button} press, edit mode ${edit}`);
            } finally {
                await close();
            }
        }
    });

    it('ignores a failed drag and a bridge without dragging', async () => {
        const variants = [
            () => {
                window.shellBridge.startDragging = async () => {
                    throw new Error('drag refused');
                };
            },
            () => {
                delete window.shellBridge.startDragging;
            },
        ];
        for (const setup of variants) {
            const { page, errors, close } = await openOverlay({ setup });
            try {
                await fire(page, 'solvenna:edit-mode', { editable: true });
                await page.mouse.click(100, 100);
                await flush(page);
                assert.deepEqual(errors, []);
            } finally {
                await close();
            }
        }
    });
});

describe('start-up', () => {
    it('restores the position, subscribes, then reports ready', async () => {
        const { page, close } = await openOverlay({ stored: '{"x":-300,"y":25}' });
        try {
            const calls = (await bridgeCalls(page)).map(({ kind, name, args }) => ({ kind, name, args }));
            assert.deepEqual(calls, [
                { kind: 'invoke', name: 'set_overlay_position', args: { x: -300, y: 25 } },
                { kind: 'listen', name: 'solvenna:alert', args: undefined },
                { kind: 'listen', name: 'solvenna:edit-mode', args: undefined },
                { kind: 'invoke', name: 'window_ready', args: { label: 'overlay' } },
            ]);
        } finally {
            await close();
        }
    });

    it('restores only two whole numbers, and never changes what is stored', async () => {
        const stored = [
            ['{"x":100,"y":200}', { x: 100, y: 200 }],
            ['{"y":-3000,"x":-6000}', { x: -6000, y: -3000 }],
            ['{"x":1e3,"y":0}', { x: 1000, y: 0 }],
            ['{"x":12.5,"y":3}', null],
            ['{"x":3,"y":-0.5}', null],
            ['{"x":"100","y":200}', null],
            ['{"x":100}', null],
            ['[100,200]', null],
            ['null', null],
            ['', null],
            ['not json', null],
            [undefined, null],
        ];
        const { page, errors, close } = await openOverlay();
        try {
            for (const [value, sent] of stored) {
                await page.evaluate(
                    ([k, v]) => (v === null ? localStorage.removeItem(k) : localStorage.setItem(k, v)),
                    [POS_KEY, value ?? null],
                );
                await page.reload();
                await waitForCall(page, 'window_ready');
                const moves = (await bridgeCalls(page)).filter((c) => c.name === 'set_overlay_position');
                assert.deepEqual(
                    moves.map((c) => c.args),
                    sent ? [sent] : [],
                    `stored ${value}`,
                );
                assert.equal(await page.evaluate((k) => localStorage.getItem(k), POS_KEY), value ?? null);
            }
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });

    it('goes on when the shell refuses the position or the ready report', async () => {
        const { page, errors, close } = await openOverlay({
            stored: '{"x":99999,"y":0}',
            answers: {
                set_overlay_position: { error: 'position out of safe bounds' },
                window_ready: { error: 'invalid args' },
            },
        });
        try {
            assert.deepEqual(await invoked(page), ['set_overlay_position', 'window_ready']);
            assert.equal(await page.evaluate((k) => localStorage.getItem(k), POS_KEY), '{"x":99999,"y":0}');
            await fire(page, 'solvenna:alert', {});
            assert.equal((await cards(page)).length, 1);
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });

    it('stops at a failed subscription', async () => {
        const setup = () => {
            const listen = window.shellBridge.listen;
            window.shellBridge.listen = (event, handler) =>
                event === 'solvenna:alert' ? Promise.reject(new Error('not allowed')) : listen(event, handler);
        };
        const { page, close } = await openOverlay({ setup, reportsReady: false });
        try {
            await flush(page);
            assert.deepEqual(await invoked(page), []);
            assert.equal(await page.evaluate(() => window.__bridge.listeners.size), 0);
        } finally {
            await close();
        }
    });

    it('stays inert without a shell bridge or one that cannot listen', async () => {
        const variants = [
            { bridge: false },
            {
                reportsReady: false,
                setup: () => {
                    delete window.shellBridge.listen;
                },
            },
        ];
        for (const options of variants) {
            const { page, errors, close } = await openOverlay(options);
            try {
                await page.mouse.click(100, 100);
                await flush(page);
                const view = await page.evaluate(() => ({
                    cards: document.getElementById('alert-stack').childElementCount,
                    banner: getComputedStyle(document.getElementById('edit-banner')).display,
                    calls: window.__bridge?.calls.length ?? 0,
                }));
                assert.deepEqual(view, { cards: 0, banner: 'none', calls: 0 });
                assert.deepEqual(errors, []);
            } finally {
                await close();
            }
        }
    });
});

// A stand-in for the shell's window state. The page's hide requests are held until the test
// lets the shell handle them, so the test decides in which order the shell sees the console's
// show request and the page's hide request.
function windowModel() {
    const held = [];
    const win = { visible: false, interactive: false };
    window.__win = win;
    window.__bridge.answers.hide_overlay = () =>
        new Promise((resolve) => {
            held.push(() => {
                win.visible = false;
                win.interactive = false;
                resolve(null);
            });
        });
    window.__bridge.answers.show_overlay = ({ interactive }) => {
        win.visible = true;
        win.interactive = interactive;
        return null;
    };
    window.__shell = {
        handleHides: () => held.splice(0).forEach((handle) => handle()),
        consoleShow: (interactive) => {
            win.visible = true;
            win.interactive = interactive;
        },
        consoleSetInteractive: (interactive) => {
            win.interactive = interactive;
            if (interactive) win.visible = true;
        },
    };
}

describe('hide and show requests crossing', () => {
    const steps = {
        alert: (page) => fire(page, 'solvenna:alert', {}),
        expire: (page) => tick(page, LIFE_MS),
        consoleShow: (page) => page.evaluate(() => window.__shell.consoleShow(false)),
        consoleShowInteractive: (page) => page.evaluate(() => window.__shell.consoleShow(true)),
        consoleEditOn: (page) => page.evaluate(() => window.__shell.consoleSetInteractive(true)),
        consoleEditOff: (page) => page.evaluate(() => window.__shell.consoleSetInteractive(false)),
        hideHandled: async (page) => {
            await page.evaluate(() => window.__shell.handleHides());
            await flush(page);
        },
        editOn: (page) => fire(page, 'solvenna:edit-mode', { editable: true }),
        editOff: (page) => fire(page, 'solvenna:edit-mode', { editable: false }),
    };
    const shown = { visible: true, interactive: false };
    const cases = [
        {
            name: 'show handled before the hide, card after the hide answer',
            steps: ['consoleShow', 'alert', 'expire', 'consoleShow', 'hideHandled', 'alert'],
            window: shown,
            cards: 1,
        },
        {
            name: 'show handled before the hide, card while the hide waits',
            steps: ['consoleShow', 'alert', 'expire', 'consoleShow', 'alert', 'hideHandled'],
            window: shown,
            cards: 1,
        },
        {
            name: 'show handled after the hide',
            steps: ['consoleShow', 'alert', 'expire', 'hideHandled', 'consoleShow', 'alert'],
            window: shown,
            cards: 1,
        },
        {
            name: 'edit mode switched on while the hide waits',
            steps: ['consoleShow', 'alert', 'expire', 'consoleEditOn', 'hideHandled', 'editOn'],
            window: { visible: true, interactive: true },
            cards: 0,
        },
        {
            name: 'alert shown click-through just before edit mode begins',
            steps: [
                'consoleShow',
                'alert',
                'expire',
                'hideHandled',
                'consoleEditOn',
                'consoleShowInteractive',
                'alert',
                'editOn',
            ],
            window: { visible: true, interactive: true },
            cards: 1,
        },
        {
            name: 'edit mode ends with a card after the page took the mouse',
            steps: [
                'consoleShow',
                'alert',
                'expire',
                'consoleEditOn',
                'hideHandled',
                'editOn',
                'alert',
                'consoleEditOff',
                'editOff',
            ],
            window: shown,
            cards: 1,
        },
        {
            name: 'last card expires with no new alert',
            steps: ['consoleShow', 'alert', 'expire', 'hideHandled', 'consoleShow', 'alert', 'expire', 'hideHandled'],
            window: { visible: false, interactive: false },
            cards: 0,
        },
    ];

    for (const { name, steps: names, window: expected, cards: left } of cases) {
        it(`leaves the window right: ${name}`, async () => {
            const { page, errors, close } = await openOverlay({ setup: windowModel });
            try {
                for (const step of names) await steps[step](page);
                assert.deepEqual(await page.evaluate(() => ({ ...window.__win })), expected);
                assert.equal((await cards(page)).length, left);
                assert.deepEqual(errors, []);
            } finally {
                await close();
            }
        });
    }

    it('sends its own show only after its hide has been answered', async () => {
        const { page, close } = await openOverlay({ setup: windowModel });
        try {
            for (const step of ['consoleShow', 'alert', 'expire', 'consoleShow', 'alert']) await steps[step](page);
            assert.ok(!(await invoked(page)).includes('show_overlay'), 'no show while the hide waits');
            await steps.hideHandled(page);
            assert.deepEqual((await invoked(page)).slice(-2), ['hide_overlay', 'show_overlay']);
        } finally {
            await close();
        }
    });
});
