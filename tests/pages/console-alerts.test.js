// The console's alert pipeline in Chromium: chat from the fake chat server, judgements from the
// engine and the fake guard service, alerts through the recording shell bridge.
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
    historyTexts,
} from './support/console-page.js';

const ALERT_ID = /^\d+-[0-9a-z]{0,4}$/;
const ALERT_AT = /^([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$/;

let rig;
before(async () => {
    rig = await startRig();
});
after(async () => {
    await rig?.close();
});
beforeEach(() => rig.reset());

/** A console whose chat is connected and whose dictionary is synchronised. */
async function openReady(options = {}) {
    const opened = await openConsole(rig, options);
    await waitForChat(rig, opened.page);
    await waitForSync(opened.page);
    return opened;
}

const alertPayloads = async (page) => (await callsNamed(page, 'solvenna:alert')).map((c) => c.args);
const checks = () => rig.svc.requests.filter((r) => r.path === '/api/check').length;

async function demo(page, comment, nickname) {
    if (nickname !== undefined) await page.fill('#inp-demo-nick', nickname);
    await page.fill('#inp-demo-comment', comment);
    await page.click('#btn-demo-send');
    await until(page, () => !['', '判定中...'].includes(document.getElementById('demo-result').textContent));
    return page.textContent('#demo-result');
}

describe('alerts from the live chat', () => {
    it('a dictionary hit waits for show_overlay, then sends the event, then enters the history', async () => {
        const { page, close } = await openReady();
        try {
            // Hold the show request's answer until the test releases it.
            await page.evaluate(() => {
                window.__bridge.answers.show_overlay = () => new Promise((resolve) => (window.__releaseShow = resolve));
            });
            rig.chat.sendChat({ comment: 'おまえ しね', nickname: 'viewer', uniqueId: 'v1', userId: '1' });
            await waitForCalls(page, 'show_overlay');
            await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
            assert.deepEqual(await callsNamed(page, 'solvenna:alert'), []);
            assert.deepEqual(await historyTexts(page), []);
            await page.evaluate(() => window.__releaseShow(null));
            await waitForCalls(page, 'solvenna:alert');
            const calls = await bridgeCalls(page);
            const show = calls.find((c) => c.name === 'show_overlay');
            const event = calls.find((c) => c.name === 'solvenna:alert');
            assert.deepEqual(show.args, { interactive: false });
            const payload = event.args;
            assert.deepEqual(Object.keys(payload), [
                'id',
                'at',
                'target',
                'category',
                'categoryLabel',
                'reason',
                'mode',
                'nickname',
                'snippet',
                'rawComment',
            ]);
            assert.match(payload.id, ALERT_ID);
            assert.match(payload.at, ALERT_AT);
            assert.deepEqual(
                { ...payload, id: '', at: '' },
                {
                    id: '',
                    at: '',
                    target: 'comment',
                    category: 'violence',
                    categoryLabel: '暴力・死ね系',
                    reason: 'ひらがな表記',
                    mode: 'local_shared',
                    nickname: 'viewer',
                    snippet: 'おまえ…（読むな）',
                    rawComment: 'おまえ しね',
                },
            );
            await until(page, () => document.querySelectorAll('.history-item').length === 1);
            assert.deepEqual(await historyTexts(page), [
                [`${payload.at} [暴力・死ね系] ひらがな表記`, '投稿者: viewer · おまえ…（読むな） (local_shared)'],
            ]);
            // A local hit needs no service and leaves the guard-mode indicator alone.
            assert.equal(checks(), 0);
            assert.deepEqual((await indicators(page)).ai, ['ok', 'AI＋辞書 稼働中']);
        } finally {
            await close();
        }
    });

    it('a name hit alone gives target "name", the masked comment and the name warning', async () => {
        const { page, close } = await openReady();
        try {
            rig.chat.sendChat({ comment: 'こんばんは', nickname: 'ころすマン', userId: '2' });
            await until(page, () => document.querySelectorAll('.history-item').length === 1);
            const [payload] = await alertPayloads(page);
            assert.equal(payload.target, 'name');
            assert.equal(payload.categoryLabel, '即死注意');
            assert.equal(payload.reason, 'NGワード(ころす)');
            assert.equal(payload.snippet, 'こんば…（読むな）');
            const [[first]] = await historyTexts(page);
            assert.ok(first.endsWith(' [名前もNG]'), first);
        } finally {
            await close();
        }
    });

    it('a dangerous service verdict turns the indicator ok, is recorded and raises the alert', async () => {
        const { page, close } = await openReady();
        try {
            await page.evaluate(() => {
                document.getElementById('dot-ai').className = 'dot err';
                document.getElementById('txt-ai').textContent = 'stale';
            });
            rig.chat.sendChat({ comment: 'もっと やばいこと して', nickname: 'u3', userId: '3' });
            await waitForCalls(page, 'solvenna:alert');
            const [payload] = await alertPayloads(page);
            assert.equal(payload.mode, 'ai');
            assert.equal(payload.category, 'sexual');
            assert.equal(payload.reason, 'AIが危険と判定');
            assert.deepEqual((await indicators(page)).ai, ['ok', 'AI＋辞書 稼働中']);

            // The engine recorded the answer before the alert went out: the same comment from a
            // new user now alerts from the cache, without asking the service again.
            const before = checks();
            rig.chat.sendChat({ comment: 'もっと やばいこと して', nickname: 'u6', userId: '6' });
            await waitForCalls(page, 'solvenna:alert', 2);
            const payloads = await alertPayloads(page);
            assert.equal(payloads[1].mode, 'cache_comment');
            assert.equal(payloads[1].nickname, 'u6');
            assert.equal(checks(), before);
        } finally {
            await close();
        }
    });

    it('a failing show_overlay shows the banner and sends no event', async () => {
        const { page, close } = await openReady({ answers: { show_overlay: { error: 'overlay gone' } } });
        try {
            rig.chat.sendChat({ comment: 'しね', nickname: 'x', userId: '6' });
            await waitForText(page, 'fatal-banner', 'エラー: overlay gone');
            assert.deepEqual(await callsNamed(page, 'solvenna:alert'), []);
            assert.deepEqual(await historyTexts(page), []);
            assert.equal((await page.textContent('#history-list')).trim(), 'まだアラートはありません');
        } finally {
            await close();
        }
    });

    it('a failing event leaves no history entry and no beep', async () => {
        const { page, close } = await openReady({
            bridge: () => {
                window.shellBridge.emit = async () => {
                    throw 'emit refused';
                };
            },
            init: countAudioContexts,
        });
        try {
            await page.check('#chk-sound');
            rig.chat.sendChat({ comment: 'しね', nickname: 'x', userId: '7' });
            await waitForText(page, 'fatal-banner', 'エラー: emit refused');
            assert.deepEqual(await historyTexts(page), []);
            assert.equal(await page.evaluate(() => window.__audioContexts), 0);
        } finally {
            await close();
        }
    });

    it('keeps the newest 20 alerts, newest first', async () => {
        const { page, close } = await openReady();
        try {
            for (let i = 1; i <= 21; i++) rig.chat.sendChat({ comment: 'しね', nickname: `v${i}`, userId: `u${i}` });
            await waitForCalls(page, 'solvenna:alert', 21);
            await until(page, () => document.querySelectorAll('.history-item').length === 20);
            await until(page, () => document.querySelector('.history-item').textContent.includes('v21'));
            const names = (await historyTexts(page)).map(([, second]) => second.match(/投稿者: (v\d+)/)[1]);
            assert.deepEqual(
                names,
                Array.from({ length: 20 }, (_, i) => `v${21 - i}`),
            );
        } finally {
            await close();
        }
    });

    it('shows the overlay interactive while position edit is on', async () => {
        const { page, close } = await openReady();
        try {
            await page.check('#chk-edit-pos');
            await waitForCalls(page, 'solvenna:edit-mode');
            rig.chat.sendChat({ comment: 'しね', nickname: 'x', userId: '8' });
            await waitForCalls(page, 'show_overlay');
            assert.deepEqual(
                (await callsNamed(page, 'show_overlay')).map((c) => c.args),
                [{ interactive: true }],
            );
        } finally {
            await close();
        }
    });

    it('beeps with a new audio context per alert only while sound is on', async () => {
        const { page, close } = await openReady({ init: countAudioContexts });
        try {
            await page.click('#btn-test-alert');
            await waitForCalls(page, 'solvenna:alert');
            await until(page, () => document.querySelectorAll('.history-item').length === 1);
            assert.equal(await page.evaluate(() => window.__audioContexts), 0);
            await page.check('#chk-sound');
            await page.click('#btn-test-alert');
            await page.click('#btn-test-alert');
            await until(page, () => document.querySelectorAll('.history-item').length === 3);
            assert.equal(await page.evaluate(() => window.__audioContexts), 2);
            assert.deepEqual(await page.evaluate(() => window.__oscillators), [
                { type: 'triangle', frequency: 880, gain: 0.08 },
                { type: 'triangle', frequency: 880, gain: 0.08 },
            ]);
        } finally {
            await close();
        }
    });
});

/** Init script: counts audio contexts and records each oscillator's settings at start. */
function countAudioContexts() {
    window.__audioContexts = 0;
    window.__oscillators = [];
    const Base = window.AudioContext;
    window.AudioContext = class extends Base {
        constructor(...args) {
            super(...args);
            window.__audioContexts++;
            const createGain = this.createGain.bind(this);
            const createOscillator = this.createOscillator.bind(this);
            let lastGain = null;
            this.createGain = () => (lastGain = createGain());
            this.createOscillator = () => {
                const osc = createOscillator();
                const start = osc.start.bind(osc);
                osc.start = (...a) => {
                    window.__oscillators.push({
                        type: osc.type,
                        frequency: osc.frequency.value,
                        gain: Math.round(lastGain.gain.value * 100) / 100,
                    });
                    return start(...a);
                };
                return osc;
            };
        }
    };
}

describe('guard-mode indicator after a check', () => {
    const cases = [
        {
            name: '401',
            failure: { status: 401, body: { error: 'no' } },
            expect: ['warn', '合言葉エラー'],
            mode: 'fallback_local',
        },
        { name: '403', failure: { status: 403, body: {} }, expect: ['warn', '利用制限中'], mode: 'fallback_local' },
        { name: '500', failure: { status: 500, body: {} }, expect: ['warn', '辞書のみ稼働'], mode: 'fallback_local' },
        { name: 'an empty record', failure: { status: 200, body: {} }, expect: ['ok', 'AI＋辞書 稼働中'], mode: '-' },
    ];
    for (const c of cases) {
        it(`answered ${c.name}`, async () => {
            const { page, close } = await openReady();
            try {
                rig.svc.setFailure('check', c.failure);
                const line = await demo(page, 'ふつうのコメント');
                assert.match(line, new RegExp(`^スルー \\(${c.mode} / \\d+ms\\)$`));
                assert.deepEqual((await indicators(page)).ai, c.expect);
                assert.deepEqual(await callsNamed(page, 'solvenna:alert'), []);
            } finally {
                await close();
            }
        });
    }

    it('not configured: "辞書のみ稼働" replaces "合言葉を入力"', async () => {
        const { page, close } = await openReady({ settings: { tikfinityUrl: rig.chat.url } });
        try {
            assert.deepEqual((await indicators(page)).ai, ['warn', '合言葉を入力']);
            rig.chat.sendChat({ comment: 'こんにちは', nickname: 'newcomer', userId: '9' });
            await waitForText(page, 'txt-ai', '辞書のみ稼働');
            assert.deepEqual((await indicators(page)).ai, ['warn', '辞書のみ稼働']);
            assert.equal(checks(), 0);
        } finally {
            await close();
        }
    });
});

describe('test alert and demo', () => {
    it('the button and the tray event raise the fixed test alert', async () => {
        const { page, close } = await openReady();
        try {
            await page.click('#btn-test-alert');
            await waitForCalls(page, 'solvenna:alert');
            await page.evaluate(() => window.__bridge.fire('solvenna:tray-test', null));
            await waitForCalls(page, 'solvenna:alert', 2);
            for (const payload of await alertPayloads(page)) {
                assert.match(payload.id, ALERT_ID);
                assert.deepEqual(
                    { ...payload, id: '', at: '' },
                    {
                        id: '',
                        at: '',
                        target: 'both',
                        category: 'political',
                        categoryLabel: '政治規制',
                        reason: 'テスト通知（透過チェック）',
                        mode: 'test',
                        nickname: 'テスト視聴者',
                        snippet: 'テスト…（読むな）',
                        rawComment: 'テスト通知（配信画面には透けて映りません）',
                    },
                );
            }
            await until(page, () => document.querySelectorAll('.history-item').length === 2);
            const [[first, second]] = await historyTexts(page);
            assert.match(first, /^\d{1,2}:\d{2}:\d{2} \[政治規制\] テスト通知（透過チェック） \[名前もNG\]$/);
            assert.equal(second, '投稿者: テスト視聴者 · テスト…（読むな） (test)');
            assert.equal(checks(), 0);
        } finally {
            await close();
        }
    });

    it('writes the verdict into the result line', async () => {
        const { page, close } = await openReady();
        try {
            const cases = [
                { comment: 'しね', nickname: 'テスト視聴者', line: /^検知 \(local_shared \/ \d+ms\): ひらがな表記$/ },
                {
                    comment: 'ばか',
                    nickname: 'テスト視聴者',
                    line: /^検知 \(local_shared \/ \d+ms\): NGワード\(ばか\)$/,
                },
                { comment: 'やばいことしよ', nickname: 'テスト視聴者', line: /^検知 \(ai \/ \d+ms\): AIが危険と判定$/ },
                { comment: 'こんにちは', nickname: 'テスト視聴者', line: /^スルー \(ai \/ \d+ms\)$/ },
                { comment: 'しねしね', nickname: '   ', line: /^検知 / },
            ];
            for (const c of cases) {
                assert.match(await demo(page, c.comment, c.nickname), c.line, c.comment);
            }
            const [[, newest]] = await historyTexts(page);
            assert.equal(newest, '投稿者: デモ視聴者 · しねし…（読むな） (local_shared)');

            // A greeting is not skipped in the demo: the new user's name goes to the service.
            const before = checks();
            await demo(page, 'こんにちは', 'だれか');
            assert.equal(checks(), before + 1);

            // An empty comment does nothing: the line keeps its text.
            const kept = await page.textContent('#demo-result');
            await page.fill('#inp-demo-comment', '   ');
            await page.click('#btn-demo-send');
            assert.equal(await page.textContent('#demo-result'), kept);
            assert.equal(checks(), before + 1);
        } finally {
            await close();
        }
    });
});

describe('alert snippets and hostile markup', () => {
    it('masks comments by their length in code units, never cutting a surrogate pair', async () => {
        const { page, close } = await openReady();
        try {
            const cases = [
                ['', ''],
                ['  \u3000 ', ''],
                ['xy', 'x○○'],
                ['abc', 'a○○'],
                ['abcd', 'abc…（読むな）'],
                ['  abcdef\n', 'abc…（読むな）'],
                [null, ''],
                // A cut never leaves half a surrogate pair: where it would, the whole pair stays.
                ['死ね😂', '死ね😂…（読むな）'],
                ['しね🔪', 'しね🔪…（読むな）'],
                ['ab😂cd', 'ab😂…（読むな）'],
                ['a😂bc', 'a😂…（読むな）'],
                ['😂死ねよ', '😂死…（読むな）'],
                ['😂', '😂○○'],
                ['😂a', '😂○○'],
                ['a😂', 'a○○'],
                // Halves that came apart before the cut are left as they are.
                ['ab\ude02cd', 'ab\ude02…（読むな）'],
                ['\ud83d', '\ud83d○○'],
            ];
            const got = await page.evaluate(
                async (inputs) => {
                    const { maskForAlert } = await import('./settings.js');
                    return inputs.map((s) => maskForAlert(s));
                },
                cases.map(([input]) => input),
            );
            assert.deepEqual(
                got,
                cases.map(([, expected]) => expected),
            );
        } finally {
            await close();
        }
    });

    it('shows markup in names, comments and service reasons as text', async () => {
        const { page, close } = await openReady();
        try {
            rig.svc.setRules([
                { word: 'きけん', category: 'violence', reason: '<b id="pwn-reason">reason</b>', mode: 'ai' },
            ]);
            rig.chat.sendChat({
                comment: '<img id="pwn-c" src=x>しね',
                nickname: '<i id="pwn-n">n</i>&amp;',
                userId: 'h1',
            });
            rig.chat.sendChat({ comment: 'きけんです', nickname: '"><u id="pwn-u">', userId: 'h2' });
            await until(page, () => document.querySelectorAll('.history-item').length === 2);
            const texts = (await historyTexts(page)).flat().join('\n');
            assert.ok(texts.includes('<b id="pwn-reason">reason</b>'), texts);
            assert.ok(texts.includes('投稿者: <i id="pwn-n">n</i>&amp; · <im…（読むな）'), texts);
            assert.ok(texts.includes('投稿者: "><u id="pwn-u">'), texts);
            assert.equal(await page.evaluate(() => document.querySelectorAll('#history-list [id^="pwn"]').length), 0);
        } finally {
            await close();
        }
    });
});

describe('without the shell bridge', () => {
    it('still judges, beeps and keeps the history', async () => {
        const { page, errors, close } = await openReady({
            bridge: false,
            settings: configuredSettings(rig, { playSound: true }),
            init: countAudioContexts,
        });
        try {
            rig.chat.sendChat({ comment: 'しね', nickname: 'solo', userId: 's1' });
            await until(page, () => document.querySelectorAll('.history-item').length === 1);
            assert.equal(await page.evaluate(() => window.__audioContexts), 1);
            assert.deepEqual(errors, []);
            assert.equal(await page.isHidden('#fatal-banner'), true);
        } finally {
            await close();
        }
    });
});
