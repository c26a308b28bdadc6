// The console's start-up, settings form, status indicators, tray tooltip, switches, tabs and
// error banner, in Chromium against the fake chat server and the fake guard service.
import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
    startRig,
    openConsole,
    configuredSettings,
    indicators,
    until,
    waitForText,
    waitForChat,
    waitForSync,
    waitForCalls,
    callsNamed,
    bridgeCalls,
    stored,
    SETTINGS_KEY,
} from './support/console-page.js';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const FIELD_ORDER = ['clientId', 'passcode', 'tiktokId', 'apiBase', 'tikfinityUrl', 'contentProtected', 'playSound'];

let rig;
before(async () => {
    rig = await startRig();
});
after(async () => {
    await rig?.close();
});
beforeEach(() => rig.reset());

const DEFAULT_API_BASE = await import('../../src/api-client.js').then((m) => m.DEFAULT_API_BASE);

describe('first start', () => {
    it('stores a new installation id at once and shows the unconfigured indicators', async () => {
        // Nothing stored except where the chat server listens, so the chat client can connect.
        const { page, errors, close } = await openConsole(rig, { settings: { tikfinityUrl: rig.chat.url } });
        try {
            await waitForText(page, 'txt-words', '未設定');
            const record = JSON.parse(await stored(page, SETTINGS_KEY));
            assert.deepEqual(Object.keys(record), FIELD_ORDER);
            assert.match(record.clientId, UUID_V4);
            assert.deepEqual(
                { ...record, clientId: 'x' },
                {
                    clientId: 'x',
                    passcode: '',
                    tiktokId: '',
                    apiBase: DEFAULT_API_BASE,
                    tikfinityUrl: rig.chat.url,
                    contentProtected: true,
                    playSound: false,
                },
            );
            assert.equal(await page.textContent('#txt-client-id'), record.clientId);
            assert.equal(await page.inputValue('#inp-passcode'), '');
            assert.equal(await page.inputValue('#inp-tiktok-id'), '');
            await waitForChat(rig, page);
            const ind = await indicators(page);
            assert.deepEqual(ind, {
                tf: ['ok', 'TikFinity 接続中'],
                ai: ['warn', '合言葉を入力'],
                words: ['warn', '未設定'],
            });
            assert.equal(await page.textContent('#txt-search-count'), '全0件（起動時＋5分ごとに自動同期）');
            assert.equal(await page.textContent('#shared-word-list'), '一致するワードが見つかりません');
            // An unconfigured client sends nothing to the service.
            assert.deepEqual(rig.svc.requests, []);
            // The id survives a reload.
            await page.reload();
            await waitForText(page, 'txt-words', '未設定');
            assert.equal(JSON.parse(await stored(page, SETTINGS_KEY)).clientId, record.clientId);
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });

    it('starts up in order: protection, tray-test subscription, then window_ready after the frames', async () => {
        const { page, close } = await openConsole(rig, {
            settings: configuredSettings(rig, { contentProtected: false }),
        });
        try {
            await waitForCalls(page, 'window_ready');
            await waitForSync(page);
            const calls = await bridgeCalls(page);
            const first = calls.slice(0, 2).map((c) => [c.kind, c.name, c.args]);
            assert.deepEqual(first, [
                ['invoke', 'set_content_protection', { enabled: false }],
                ['listen', 'solvenna:tray-test', undefined],
            ]);
            const ready = calls.filter((c) => c.name === 'window_ready');
            assert.deepEqual(
                ready.map((c) => c.args),
                [{ label: 'main' }],
            );
            const allowed = new Set([
                'set_content_protection',
                'solvenna:tray-test',
                'window_ready',
                'set_tray_tooltip',
            ]);
            assert.deepEqual(
                calls.filter((c) => !allowed.has(c.name)),
                [],
            );
        } finally {
            await close();
        }
    });

    it('makes a version 4 id with and without the random UUID facility', async () => {
        for (const withRandomUuid of [true, false]) {
            const { page, close } = await openConsole(rig, {
                settings: null,
                init: (keep) => {
                    if (!keep) Object.defineProperty(Crypto.prototype, 'randomUUID', { value: undefined });
                },
                initArg: withRandomUuid,
            });
            try {
                await until(page, () => document.getElementById('txt-client-id').textContent !== '');
                assert.match(
                    await page.textContent('#txt-client-id'),
                    UUID_V4,
                    `randomUUID offered: ${withRandomUuid}`,
                );
            } finally {
                await close();
            }
        }
    });
});

describe('stored settings', () => {
    const cases = [
        {
            name: 'damaged JSON gives the defaults with a new id',
            stored: '{not json',
            expect: { passcode: '', tiktokId: '', contentProtected: true, playSound: false, newId: true },
        },
        {
            name: 'JSON null gives the defaults',
            stored: 'null',
            expect: { passcode: '', tiktokId: '', contentProtected: true, playSound: false, newId: true },
        },
        {
            name: 'an array gives the defaults through the fallbacks',
            stored: '[1,2]',
            expect: { passcode: '', tiktokId: '', contentProtected: true, playSound: false, newId: true },
        },
        {
            name: 'the text "false" means protection on and sound on',
            stored: JSON.stringify({ clientId: 'keep-me', contentProtected: 'false', playSound: 'false' }),
            expect: { passcode: '', tiktokId: '', contentProtected: true, playSound: true, clientId: 'keep-me' },
        },
        {
            name: 'JSON false and 0 switch both off',
            stored: JSON.stringify({ clientId: 'keep-me', contentProtected: false, playSound: 0 }),
            expect: { passcode: '', tiktokId: '', contentProtected: false, playSound: false, clientId: 'keep-me' },
        },
        {
            name: 'a non-zero number and an object count as sound on; 0 and null protection as on',
            stored: JSON.stringify({
                clientId: 'k',
                passcode: 'p',
                tiktokId: 't',
                contentProtected: 0,
                playSound: { a: 1 },
            }),
            expect: { passcode: 'p', tiktokId: 't', contentProtected: true, playSound: true, clientId: 'k' },
        },
    ];
    for (const c of cases) {
        it(c.name, async () => {
            const { page, close } = await openConsole(rig, { settings: c.stored });
            try {
                await waitForCalls(page, 'set_content_protection');
                const record = JSON.parse(await stored(page, SETTINGS_KEY));
                assert.deepEqual(Object.keys(record), FIELD_ORDER);
                if (c.expect.newId) assert.match(record.clientId, UUID_V4);
                else assert.equal(record.clientId, c.expect.clientId);
                assert.equal(record.passcode, c.expect.passcode);
                assert.equal(record.tiktokId, c.expect.tiktokId);
                assert.equal(record.contentProtected, c.expect.contentProtected);
                assert.equal(record.playSound, c.expect.playSound);
                assert.equal(await page.isChecked('#chk-content-protect'), c.expect.contentProtected);
                assert.equal(await page.isChecked('#chk-sound'), c.expect.playSound);
                assert.equal(await page.isChecked('#chk-edit-pos'), false);
                const [protect] = await callsNamed(page, 'set_content_protection');
                assert.deepEqual(protect.args, { enabled: c.expect.contentProtected });
            } finally {
                await close();
            }
        });
    }

    it('drops fields stored under other names and keeps present values whatever their type', async () => {
        const { page, close } = await openConsole(rig, {
            settings: { extra: 'gone', clientId: 42, passcode: 'pw', tikfinityUrl: rig.chat.url },
        });
        try {
            await waitForCalls(page, 'set_content_protection');
            const record = JSON.parse(await stored(page, SETTINGS_KEY));
            assert.deepEqual(Object.keys(record), FIELD_ORDER);
            assert.equal(record.clientId, 42);
            assert.equal(record.passcode, 'pw');
        } finally {
            await close();
        }
    });
});

describe('saving the settings form', () => {
    async function fillAndSave(page, { passcode, tiktokId, apiBase, tfUrl }) {
        await page.fill('#inp-passcode', passcode);
        await page.fill('#inp-tiktok-id', tiktokId);
        if (apiBase !== undefined || tfUrl !== undefined) await page.click('details.advanced > summary');
        if (apiBase !== undefined) await page.fill('#inp-api-base', apiBase);
        if (tfUrl !== undefined) await page.fill('#inp-tf-url', tfUrl);
        await page.click('#btn-save-config');
    }

    const refusals = [
        { passcode: '', tiktokId: '!!!', message: 'Ostrel合言葉を入力してください' },
        { passcode: '   ', tiktokId: 'ok_id', message: 'Ostrel合言葉を入力してください' },
        { passcode: 'pw', tiktokId: '', message: 'TikTok IDは半角英数字・.・_ で入力してください' },
        { passcode: 'pw', tiktokId: '@@ ほげ', message: 'TikTok IDは半角英数字・.・_ で入力してください' },
    ];
    it('refuses a missing passcode first, then a bad TikTok ID, and stores nothing', async () => {
        const { page, close } = await openConsole(rig, { settings: { tikfinityUrl: rig.chat.url, clientId: 'c1' } });
        try {
            await waitForText(page, 'txt-words', '未設定');
            const before = await stored(page, SETTINGS_KEY);
            for (const r of refusals) {
                await fillAndSave(page, r);
                await waitForText(page, 'cfg-msg', r.message);
                assert.equal(await stored(page, SETTINGS_KEY), before, JSON.stringify(r));
            }
            assert.deepEqual(rig.svc.requests, []);
        } finally {
            await close();
        }
    });

    it('normalises the TikTok ID, stores the record, reconnects the chat and syncs', async () => {
        const { page, close } = await openConsole(rig, { settings: { tikfinityUrl: rig.chat.url, clientId: 'c1' } });
        try {
            await waitForChat(rig, page);
            const connection = rig.chat.nextConnection();
            await fillAndSave(page, {
                passcode: `  ${rig.svc.passcode} `,
                tiktokId: '  @Streamer_One ',
                apiBase: `${rig.svc.url}/`,
                tfUrl: ` ${rig.chat.url} `,
            });
            await waitForText(page, 'cfg-msg', '保存しました（監視中）');
            await connection;
            assert.equal(await page.inputValue('#inp-tiktok-id'), 'streamer_one');
            assert.equal(await page.inputValue('#inp-api-base'), `${rig.svc.url}/`);
            const record = JSON.parse(await stored(page, SETTINGS_KEY));
            assert.deepEqual(record, {
                clientId: 'c1',
                passcode: rig.svc.passcode,
                tiktokId: 'streamer_one',
                apiBase: rig.svc.url,
                tikfinityUrl: rig.chat.url,
                contentProtected: true,
                playSound: false,
            });
            assert.deepEqual(await indicators(page), {
                tf: ['ok', 'TikFinity 接続中'],
                ai: ['ok', 'AI＋辞書 稼働中'],
                words: ['ok', '4件 同期済み'],
            });
            const gets = rig.svc.requests.filter((r) => r.method === 'GET');
            assert.equal(gets.length, 1);
            assert.equal(gets[0].tiktokId, 'streamer_one');
            assert.equal(gets[0].clientId, 'c1');
            assert.equal(gets[0].ifNoneMatch ?? '', '');
        } finally {
            await close();
        }
    });

    it('fills empty addresses with the defaults, removes one trailing slash, keeps the fields as typed', async () => {
        const cases = [
            { apiBase: '', tfUrl: '', stores: [DEFAULT_API_BASE, 'ws://127.0.0.1:21213/'] },
            {
                apiBase: 'http://127.0.0.1:9//',
                tfUrl: 'ws://127.0.0.1:9/',
                stores: ['http://127.0.0.1:9/', 'ws://127.0.0.1:9/'],
            },
        ];
        for (const c of cases) {
            const { page, close } = await openConsole(rig, { settings: { tikfinityUrl: rig.chat.url } });
            try {
                await waitForText(page, 'txt-words', '未設定');
                await fillAndSave(page, { passcode: 'pw', tiktokId: 'someone', ...c });
                await waitForText(page, 'cfg-msg', '同期中...');
                await until(page, () => JSON.parse(localStorage.getItem('solvenna_settings_v1')).passcode === 'pw');
                const record = JSON.parse(await stored(page, SETTINGS_KEY));
                assert.deepEqual([record.apiBase, record.tikfinityUrl], c.stores);
                assert.equal(await page.inputValue('#inp-api-base'), c.apiBase);
                assert.equal(await page.inputValue('#inp-tf-url'), c.tfUrl);
            } finally {
                await close();
            }
        }
    });

    it('leaves "同期中..." and shows the banner when the sync gets no answer', async () => {
        const { page, close } = await openConsole(rig, { settings: { tikfinityUrl: rig.chat.url } });
        try {
            await waitForText(page, 'txt-words', '未設定');
            // Port 9 on loopback has no listener: the download fails without an answer.
            await fillAndSave(page, { passcode: 'pw', tiktokId: 'someone', apiBase: 'http://127.0.0.1:9' });
            await until(page, () => !document.getElementById('fatal-banner').hidden);
            assert.match(await page.textContent('#fatal-banner'), /^エラー: .+/);
            assert.equal(await page.textContent('#cfg-msg'), '同期中...');
        } finally {
            await close();
        }
    });
});

describe('chat status and tray tooltip', () => {
    it('follows every chat status with the indicator and the tooltip', async () => {
        const { page, close } = await openConsole(rig);
        try {
            await waitForChat(rig, page);
            await waitForSync(page);
            await until(page, () =>
                window.__bridge.calls.some(
                    (c) => c.name === 'set_tray_tooltip' && c.args.text.includes('接続中 / 共有4件'),
                ),
            );
            const tips = (await callsNamed(page, 'set_tray_tooltip')).map((c) => c.args.text);
            assert.ok(tips.includes('Solvenna (TikFinity待ち / 共有0件)'), tips.join('\n'));
            assert.equal(tips.at(-1), 'Solvenna (TikFinity接続中 / 共有4件)');

            rig.chat.refuse(true);
            rig.chat.drop();
            await until(page, () => document.getElementById('txt-tf').textContent.startsWith('接続切れ'));
            assert.deepEqual((await indicators(page)).tf, ['err', '接続切れ・3秒後に自動再接続']);
            const after = (await callsNamed(page, 'set_tray_tooltip')).map((c) => c.args.text);
            assert.equal(after.at(-1), 'Solvenna (TikFinity待ち / 共有4件)');
        } finally {
            await close();
        }
    });

    it('keeps working without a shell bridge or with one that lacks every facility', async () => {
        for (const bridge of [false, () => (window.shellBridge = {})]) {
            const { page, errors, close } = await openConsole(rig, { bridge });
            try {
                await waitForChat(rig, page);
                await waitForText(page, 'txt-words', '4件 同期済み');
                await page.click('#btn-test-alert');
                await until(page, () => document.querySelectorAll('.history-item').length === 1);
                await page.check('#chk-edit-pos');
                await page.uncheck('#chk-content-protect');
                assert.equal(JSON.parse(await stored(page, SETTINGS_KEY)).contentProtected, false);
                assert.equal(await page.isHidden('#fatal-banner'), true);
                assert.deepEqual(errors, []);
            } finally {
                await close();
            }
        }
    });
});

describe('switches', () => {
    it('position edit sends the command, then the event; a failing command sends no event', async () => {
        const { page, close } = await openConsole(rig);
        try {
            await waitForCalls(page, 'window_ready');
            await page.check('#chk-edit-pos');
            await waitForCalls(page, 'solvenna:edit-mode');
            await page.uncheck('#chk-edit-pos');
            await waitForCalls(page, 'solvenna:edit-mode', 2);
            const seq = (await bridgeCalls(page))
                .filter((c) => ['set_overlay_interactive', 'solvenna:edit-mode'].includes(c.name))
                .map((c) => [c.kind, c.name, c.args]);
            assert.deepEqual(seq, [
                ['invoke', 'set_overlay_interactive', { interactive: true }],
                ['emit', 'solvenna:edit-mode', { editable: true }],
                ['invoke', 'set_overlay_interactive', { interactive: false }],
                ['emit', 'solvenna:edit-mode', { editable: false }],
            ]);
            // The position-edit state is never stored.
            assert.equal('editable' in JSON.parse(await stored(page, SETTINGS_KEY)), false);

            await page.evaluate(
                () => (window.__bridge.answers.set_overlay_interactive = { error: 'click-through failed' }),
            );
            await page.check('#chk-edit-pos');
            await waitForText(page, 'fatal-banner', 'エラー: click-through failed');
            assert.equal((await callsNamed(page, 'solvenna:edit-mode')).length, 2);
            assert.equal(await page.isChecked('#chk-edit-pos'), true);
        } finally {
            await close();
        }
    });

    it('protection stores and sends the value; a failure shows in the banner and stays stored', async () => {
        const { page, close } = await openConsole(rig);
        try {
            await waitForCalls(page, 'set_content_protection');
            await page.uncheck('#chk-content-protect');
            await waitForCalls(page, 'set_content_protection', 2);
            assert.deepEqual(
                (await callsNamed(page, 'set_content_protection')).map((c) => c.args),
                [{ enabled: true }, { enabled: false }],
            );
            assert.equal(JSON.parse(await stored(page, SETTINGS_KEY)).contentProtected, false);

            await page.evaluate(() => (window.__bridge.answers.set_content_protection = { error: 'no affinity' }));
            await page.check('#chk-content-protect');
            await waitForText(page, 'fatal-banner', 'エラー: no affinity');
            assert.equal(JSON.parse(await stored(page, SETTINGS_KEY)).contentProtected, true);
        } finally {
            await close();
        }
    });

    it('a protection refused at start-up shows no banner; refused by the switch, it does', async () => {
        // The shell's answer when Windows refuses the exclusion for one window.
        const refusal = 'window overlay: SetWindowDisplayAffinity failed: Access is denied (os error 5)';
        const { page, close } = await openConsole(rig, {
            answers: { set_content_protection: { error: refusal } },
        });
        try {
            await waitForCalls(page, 'window_ready');
            assert.equal(await page.isHidden('#fatal-banner'), true);
            await page.uncheck('#chk-content-protect');
            await waitForText(page, 'fatal-banner', `エラー: ${refusal}`);
            assert.equal(JSON.parse(await stored(page, SETTINGS_KEY)).contentProtected, false);
        } finally {
            await close();
        }
    });

    it('sound is stored and sends nothing', async () => {
        const { page, close } = await openConsole(rig);
        try {
            await waitForCalls(page, 'window_ready');
            const before = (await bridgeCalls(page)).length;
            await page.check('#chk-sound');
            assert.equal(JSON.parse(await stored(page, SETTINGS_KEY)).playSound, true);
            await page.uncheck('#chk-sound');
            assert.equal(JSON.parse(await stored(page, SETTINGS_KEY)).playSound, false);
            const after = (await bridgeCalls(page)).slice(before).filter((c) => c.name !== 'set_tray_tooltip');
            assert.deepEqual(after, []);
        } finally {
            await close();
        }
    });
});

describe('tabs', () => {
    const visiblePanels = (page) =>
        page.evaluate(() =>
            [...document.querySelectorAll('.tab-panel')].filter((p) => p.offsetParent !== null).map((p) => p.id),
        );
    const activeButtons = (page) =>
        page.evaluate(() => [...document.querySelectorAll('.tab-btn.active')].map((b) => b.textContent));

    it('switches panels, keeps their inputs, and starts on the home tab after a reload', async () => {
        const { page, close } = await openConsole(rig);
        try {
            assert.deepEqual(await visiblePanels(page), ['tab-home']);
            assert.deepEqual(await activeButtons(page), ['監視と設定']);
            const steps = [
                ['共有NG辞書', 'tab-shared'],
                ['共有NG辞書', 'tab-shared'],
                ['個人NG', 'tab-personal'],
                ['監視と設定', 'tab-home'],
            ];
            await page.click('.tab-btn[data-tab="shared"]');
            await page.fill('#inp-search-words', 'しね');
            for (const [label, panel] of steps) {
                await page.click(`.tab-btn:text-is("${label}")`);
                assert.deepEqual(await visiblePanels(page), [panel]);
                assert.deepEqual(await activeButtons(page), [label]);
            }
            assert.equal(await page.inputValue('#inp-search-words'), 'しね');
            await page.click('.tab-btn[data-tab="personal"]');
            await page.reload();
            assert.deepEqual(await visiblePanels(page), ['tab-home']);
            assert.equal(await page.evaluate(() => document.querySelector('details.advanced').open), false);
        } finally {
            await close();
        }
    });
});

describe('error banner', () => {
    const cases = [
        {
            name: 'an uncaught error without a message',
            raise: () =>
                setTimeout(() => {
                    throw new Error();
                }),
            text: 'エラー: 不明なエラー',
        },
        {
            name: 'an uncaught error with a message',
            raise: () =>
                setTimeout(() => {
                    throw new Error('壊れた');
                }),
            text: 'エラー: 壊れた',
        },
        {
            name: 'a rejection without a reason',
            raise: () => {
                Promise.reject();
            },
            text: 'エラー: 非同期エラー',
        },
        {
            name: 'a rejection with an empty text',
            raise: () => {
                Promise.reject('');
            },
            text: 'エラー: 非同期エラー',
        },
        {
            name: 'a rejection with an error',
            raise: () => {
                Promise.reject(new TypeError('bad'));
            },
            text: 'エラー: TypeError: bad',
        },
    ];
    for (const c of cases) {
        it(`shows ${c.name}`, async () => {
            const { page, close } = await openConsole(rig);
            try {
                await waitForCalls(page, 'window_ready');
                assert.equal(await page.isHidden('#fatal-banner'), true);
                await page.evaluate(c.raise);
                await waitForText(page, 'fatal-banner', c.text);
                assert.equal(await page.isVisible('#fatal-banner'), true);
            } finally {
                await close();
            }
        });
    }

    it('a refused tray-test subscription ends the start-up there', async () => {
        const { page, close } = await openConsole(rig, {
            bridge: () => {
                window.shellBridge.listen = async () => {
                    throw 'listen refused';
                };
            },
        });
        try {
            await waitForText(page, 'fatal-banner', 'エラー: listen refused');
            // A start-up that went on would have started the chat client at once and asked
            // for window_ready two frames later.
            await page.evaluate(
                () =>
                    new Promise((r) =>
                        requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r))),
                    ),
            );
            assert.deepEqual(await callsNamed(page, 'window_ready'), []);
            assert.deepEqual((await indicators(page)).tf, ['err', '未接続']);
            assert.equal(rig.chat.clients, 0);
            assert.deepEqual(rig.svc.requests, []);
        } finally {
            await close();
        }
    });
});
