// The shell bridge shim (desktop/src/shell/bridge/shell-bridge.js) on a stand-in Qt WebChannel:
// what text it hands to the shell for a call, and what it gives the page of an event.
//
// The shell reads the arguments with a strict JSON reader, which refuses an escaped unpaired
// surrogate ("\ud83d"). So a call may never carry one: each lone half of a pair goes as U+FFFD.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';

const SHIM = fs.readFileSync(new URL('../../desktop/src/shell/bridge/shell-bridge.js', import.meta.url), 'utf8');

// Runs the shim in a fresh context whose channel records each call and answers null.
function loadShim() {
    const calls = [];
    let deliver = null;
    const shell = {
        invoke(name, argsText, answer) {
            calls.push({ name, argsText });
            answer(JSON.stringify({ ok: true, value: null }));
        },
        delivered: {
            connect(handler) {
                deliver = handler;
            },
        },
    };
    const context = {
        setTimeout,
        QWebChannel: class {
            constructor(transport, ready) {
                ready({ objects: { shell } });
            }
        },
    };
    context.window = context;
    context.qt = { webChannelTransport: {} };
    vm.createContext(context);
    vm.runInContext(SHIM, context);
    return { bridge: context.shellBridge, calls, deliver: (event, text) => deliver(event, text) };
}

// An escape of a surrogate code unit in JSON text, counted only where the backslash is not
// itself escaped ("\\ud83d" is a backslash and five letters).
const SURROGATE_ESCAPE = /(?<!\\)(?:\\\\)*\\u[dD][89a-fA-F][0-9a-fA-F]{2}/;
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

describe('shell bridge shim', () => {
    const cases = [
        ['a lone high surrogate in a value', { text: 'a\ud83d' }, { text: 'a\ufffd' }],
        ['a lone low surrogate in a value', { text: '\ude02b' }, { text: '\ufffdb' }],
        ['two high surrogates in a row', { text: '\ud83d\ud83d' }, { text: '\ufffd\ufffd' }],
        ['a low surrogate before a high one', { text: '\ude02\ud83d' }, { text: '\ufffd\ufffd' }],
        ['a whole pair beside a half', { text: '😂\ud83d😂' }, { text: '😂\ufffd😂' }],
        ['a lone surrogate in a key', { ['k\udc00']: 1 }, { 'k\ufffd': 1 }],
        [
            'nested payloads, keys and arrays',
            { event: 'e', payload: { a: [{ ['\ud83d']: ['x\ud83d', { y: '\ude02' }] }], s: '死ね\ud83d' } },
            { event: 'e', payload: { a: [{ '\ufffd': ['x\ufffd', { y: '\ufffd' }] }], s: '死ね\ufffd' } },
        ],
        [
            'an escaped backslash before "u" stays literal text',
            { text: '\\ud83d', two: '\\\\ud83d', then: '\\\ud83d' },
            { text: '\\ud83d', two: '\\\\ud83d', then: '\\\ufffd' },
        ],
        [
            'quotes, line ends and control characters around a half',
            { text: '"\n\u0001\ud83d"\t' },
            { text: '"\n\u0001\ufffd"\t' },
        ],
        ['well-formed text as it was', { text: 'テスト😂 \u{1F52A} ○○' }, { text: 'テスト😂 \u{1F52A} ○○' }],
    ];
    for (const [what, args, expected] of cases) {
        it(`sends ${what} as text the shell can read`, async () => {
            const { bridge, calls } = loadShim();
            assert.equal(await bridge.invoke('set_tray_tooltip', args), null);
            const { argsText } = calls.at(-1);
            assert.doesNotMatch(argsText, SURROGATE_ESCAPE, argsText);
            assert.doesNotMatch(argsText, LONE_SURROGATE, argsText);
            assert.deepEqual(JSON.parse(argsText), expected);
        });
    }

    it('sends a command name with a lone surrogate with U+FFFD in its place', async () => {
        const { bridge, calls } = loadShim();
        await bridge.invoke('foo\ud83d', {});
        assert.equal(calls.at(-1).name, 'foo\ufffd');
    });

    it('sends an emitted event name and payload the same way', async () => {
        const { bridge, calls } = loadShim();
        await bridge.emit('solvenna:alert\udc00', { snippet: '死ね\ud83d…（読むな）', nickname: '😈' });
        assert.deepEqual(JSON.parse(calls.at(-1).argsText), {
            event: 'solvenna:alert\ufffd',
            payload: { snippet: '死ね\ufffd…（読むな）', nickname: '😈' },
        });
    });

    it('gives the page an event payload as the shell sent it, emoji and literal escapes included', async () => {
        const { bridge, deliver } = loadShim();
        const got = [];
        await bridge.listen('e', ({ payload }) => got.push(payload));
        deliver('e', JSON.stringify({ a: '😂\ufffd', b: '\\ud83d' }));
        // The payload comes from the shim's own realm: compare it by value.
        assert.deepEqual(JSON.parse(JSON.stringify(got)), [{ a: '😂\ufffd', b: '\\ud83d' }]);
    });
});
