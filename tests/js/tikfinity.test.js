import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { parseTikFinityChat, TikFinityClient } from '../../src/tikfinity.js';

const CONNECTING = ['connecting', 'TikFinityへ接続中...'];
const CONNECTED = ['connected', 'TikFinity 接続中'];
const SOCKET_ERROR = ['disconnected', 'TikFinity未接続（起動とEvent APIを確認してね）'];
const CLOSED = ['disconnected', '接続切れ・3秒後に自動再接続'];
const OFF = ['off', '停止中'];

describe('parseTikFinityChat', () => {
    const chat = (data) => ({ event: 'chat', data });

    test('picks each field from the first present candidate, then trims', (t) => {
        t.mock.timers.enable({ apis: ['Date'], now: 1_700_000_000_123 });
        const cases = [
            {
                name: 'all fields of data',
                input: chat({ comment: ' hi ', nickname: 'Yu', uniqueId: 'yu_1', userId: '42' }),
                want: ['hi', 'Yu', 'yu_1', '42'],
            },
            {
                name: 'text only when comment is missing',
                input: chat({ text: 'from text', nickname: 'n' }),
                want: ['from text', 'n', '', ''],
            },
            {
                name: 'text when comment is null',
                input: chat({ comment: null, text: 't', nickname: 'n' }),
                want: ['t', 'n', '', ''],
            },
            {
                name: 'an empty comment ends the search',
                input: chat({ comment: '', text: 't', nickname: 'n' }),
                want: ['', 'n', '', ''],
            },
            {
                name: 'names and ids from user',
                input: chat({ comment: 'c', user: { nickname: 'U', uniqueId: 'u_id' } }),
                want: ['c', 'U', 'u_id', 'u_id'],
            },
            {
                name: 'null members of data fall through to user',
                input: chat({ comment: 'c', nickname: null, userId: null, user: { nickname: 'U', userId: 9 } }),
                want: ['c', 'U', '', '9'],
            },
            {
                name: 'the unique id stands in for name and user id',
                input: chat({ comment: 'c', uniqueId: 'only' }),
                want: ['c', 'only', 'only', 'only'],
            },
            {
                name: "user's unique id as last name candidate",
                input: chat({ comment: 'c', user: { uniqueId: 'uu' } }),
                want: ['c', 'uu', 'uu', 'uu'],
            },
            {
                name: 'a name without ids gives an empty user id',
                input: chat({ comment: 'c', nickname: 'N' }),
                want: ['c', 'N', '', ''],
            },
            {
                name: 'a numeric user id becomes text',
                input: chat({ comment: 'c', nickname: 'n', userId: 123 }),
                want: ['c', 'n', '', '123'],
            },
            {
                name: 'a blank name does not fall back',
                input: chat({ comment: 'c', nickname: '  ', uniqueId: 'u' }),
                want: ['c', '', 'u', 'u'],
            },
            {
                name: 'a user given as text is ignored',
                input: chat({ comment: 'c', user: 'someone' }),
                want: ['c', '', '', ''],
            },
            {
                name: 'blanks of every kind are trimmed from every field',
                input: chat({
                    comment: '\u3000 c\t',
                    nickname: '\u00A0n\u2003',
                    uniqueId: '\ufeffu\n',
                    userId: '\u2029 7 ',
                }),
                want: ['c', 'n', 'u', '7'],
            },
            {
                name: 'U+0085 and U+200B are not blanks',
                input: chat({ comment: '\u200Bc\u0085', nickname: 'n' }),
                want: ['\u200Bc\u0085', 'n', '', ''],
            },
            {
                name: 'other kinds become their text form',
                input: chat({ comment: true, nickname: [1, 2], uniqueId: {} }),
                want: ['true', '1,2', '[object Object]', '[object Object]'],
            },
            {
                name: 'a parsed value is used as it is',
                input: { event: 'chat', data: { comment: 'x' } },
                want: ['x', '', '', ''],
            },
        ];
        for (const c of cases) {
            for (const input of [c.input, JSON.stringify(c.input)]) {
                const [comment, nickname, uniqueId, userId] = c.want;
                assert.deepEqual(
                    parseTikFinityChat(input),
                    { comment, nickname, uniqueId, userId, at: 1_700_000_000_123 },
                    c.name,
                );
            }
        }
    });

    test('yields nothing for what is not a chat with a comment or a name', () => {
        const cases = [
            'not json',
            '',
            '{"event":"chat","data":',
            null,
            undefined,
            0,
            false,
            42,
            { event: 'Chat', data: { comment: 'c', nickname: 'n' } },
            { event: 'like', data: { comment: 'c', nickname: 'n' } },
            { event: 'chat' },
            { event: 'chat', data: null },
            { event: 'chat', data: '' },
            { event: 'chat', data: 0 },
            { event: 'chat', data: 'text' },
            { event: 'chat', data: { comment: '', text: 'ignored', nickname: '' } },
            { event: 'chat', data: { comment: ' \n\t\u3000', nickname: '  ' } },
            { event: 'chat', data: { uniqueId: null, user: null } },
            { data: { comment: 'c' } },
        ];
        for (const input of cases) {
            assert.equal(parseTikFinityChat(input), null, JSON.stringify(input));
            if (input !== null && typeof input === 'object')
                assert.equal(parseTikFinityChat(JSON.stringify(input)), null);
        }
    });

    test('a value without a text form neither throws nor lends a field', () => {
        const odd = Object.create(null);
        assert.deepEqual(
            { ...parseTikFinityChat({ event: 'chat', data: { comment: odd, nickname: 'n' } }), at: 0 },
            { comment: '', nickname: 'n', uniqueId: '', userId: '', at: 0 },
        );
    });
});

// A socket class that records every socket and lets the test fire its events.
function fakeSocketClass({ throwOnCreate = null } = {}) {
    const sockets = [];
    class FakeSocket {
        constructor(url) {
            if (throwOnCreate) throw new Error(throwOnCreate);
            this.url = url;
            this.closed = false;
            this.listeners = new Map();
            sockets.push(this);
        }
        addEventListener(type, listener) {
            this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
        }
        close() {
            this.closed = true;
        }
        fire(type, event = {}) {
            for (const listener of this.listeners.get(type) ?? []) listener(event);
        }
    }
    return { FakeSocket, sockets };
}

function makeClient(options = {}) {
    const { FakeSocket, sockets } = fakeSocketClass(options);
    const statuses = [];
    const chats = [];
    const client = new TikFinityClient({
        endpoint: options.endpoint ?? 'ws://127.0.0.1:21213/',
        WebSocketImpl: FakeSocket,
        onChat: (message) => chats.push(message),
        onStatus: (state, detail) => statuses.push([state, detail]),
    });
    return { client, sockets, statuses, chats };
}

const frame = (comment, nickname = 'n') => JSON.stringify({ event: 'chat', data: { comment, nickname } });

describe('TikFinityClient', () => {
    test('a new client holds its options, opens nothing and reports nothing', () => {
        const { client, sockets, statuses } = makeClient();
        assert.deepEqual([client.active, client.socket, sockets.length, statuses.length], [false, null, 0, 0]);
        assert.equal(new TikFinityClient().endpoint, 'ws://127.0.0.1:21213/');
        assert.equal(new TikFinityClient({ endpoint: '' }).endpoint, '');
        const quiet = new TikFinityClient({
            onChat: null,
            onStatus: null,
            WebSocketImpl: fakeSocketClass().FakeSocket,
        });
        quiet.start();
        quiet.socket.fire('message', { data: frame('c') });
        quiet.stop();
    });

    test('while the server is down: connecting, not connected, closed, and again after 3000 ms', (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const { client, sockets, statuses } = makeClient();
        client.start();
        sockets[0].fire('error');
        sockets[0].fire('close');
        assert.deepEqual(statuses, [CONNECTING, SOCKET_ERROR, CLOSED]);
        assert.equal(client.socket, null);
        t.mock.timers.tick(2999);
        assert.equal(sockets.length, 1);
        t.mock.timers.tick(1);
        assert.equal(sockets.length, 2);
        assert.equal(sockets[1].url, 'ws://127.0.0.1:21213/');
        sockets[1].fire('error');
        sockets[1].fire('close');
        t.mock.timers.tick(3000);
        assert.deepEqual(statuses, [CONNECTING, SOCKET_ERROR, CLOSED, CONNECTING, SOCKET_ERROR, CLOSED, CONNECTING]);
        assert.equal(sockets.length, 3, 'no back-off: every attempt 3000 ms after the last one ended');
    });

    test('an open socket delivers chat frames in order and drops the rest', () => {
        const { client, sockets, statuses, chats } = makeClient();
        client.start();
        const socket = sockets[0];
        socket.fire('open');
        const frames = [
            { data: frame('one') },
            { data: Buffer.from(frame('bytes')) },
            { data: new TextEncoder().encode(frame('array')).buffer },
            { data: '{"event":"like","data":{"nickname":"x"}}' },
            { data: 'garbage' },
            {},
            undefined,
            { data: frame('two', 'm') },
            { data: `${frame('x'.repeat(1 << 20))}` },
        ];
        for (const event of frames) socket.fire('message', event);
        assert.deepEqual(
            chats.map((m) => m.comment.slice(0, 3)),
            ['one', 'two', 'xxx'],
        );
        assert.equal(chats[1].nickname, 'm');
        socket.fire('error');
        assert.deepEqual(statuses, [CONNECTING, CONNECTED, SOCKET_ERROR]);
        assert.equal(client.socket, socket, 'an error alone keeps the socket current');
    });

    test('the events of a replaced socket are ignored entirely', (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const { client, sockets, statuses, chats } = makeClient();
        client.start();
        client.start();
        assert.deepEqual(statuses, [CONNECTING, OFF, CONNECTING]);
        const [old, current] = sockets;
        assert.equal(old.closed, true);
        assert.equal(current.closed, false);
        for (const type of ['open', 'message', 'error', 'close']) old.fire(type, { data: frame('late') });
        t.mock.timers.tick(10_000);
        assert.deepEqual(statuses, [CONNECTING, OFF, CONNECTING]);
        assert.deepEqual(chats, []);
        assert.equal(client.socket, current);
        assert.equal(sockets.length, 2);
    });

    test('stop reports off once, and the close it causes changes nothing', (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const { client, sockets, statuses } = makeClient();
        client.stop();
        assert.deepEqual(statuses, [OFF], 'also when never started');
        client.start();
        sockets[0].fire('open');
        client.stop();
        assert.equal(sockets[0].closed, true);
        sockets[0].fire('close');
        t.mock.timers.tick(10_000);
        assert.deepEqual(statuses, [OFF, CONNECTING, CONNECTED, OFF]);
        assert.deepEqual([client.active, client.socket, client.retryTimer, sockets.length], [false, null, null, 1]);
    });

    test('stop while waiting cancels the reconnection', (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const { client, sockets, statuses } = makeClient();
        client.start();
        sockets[0].fire('close');
        client.stop();
        t.mock.timers.tick(10_000);
        assert.deepEqual(statuses, [CONNECTING, CLOSED, OFF]);
        assert.equal(sockets.length, 1);
    });

    test('setEndpoint ignores empty and unchanged addresses, restarts an active client on a new one', (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const { client, sockets, statuses } = makeClient({ endpoint: 'ws://a/' });
        client.setEndpoint('ws://b/');
        assert.deepEqual(
            [client.endpoint, sockets.length, statuses.length],
            ['ws://b/', 0, 0],
            'an inactive client only keeps it',
        );

        client.start();
        sockets[0].fire('close');
        for (const same of ['ws://b/', '', undefined, null]) client.setEndpoint(same);
        assert.deepEqual(statuses, [CONNECTING, CLOSED], 'nothing happens while waiting');
        t.mock.timers.tick(3000);
        assert.equal(sockets.length, 2, 'the pending reconnection still runs, once');

        client.setEndpoint('ws://b');
        assert.deepEqual(statuses.slice(-3), [CONNECTING, OFF, CONNECTING]);
        assert.equal(sockets[1].closed, true);
        assert.equal(sockets[2].url, 'ws://b');
        t.mock.timers.tick(10_000);
        assert.equal(sockets.length, 3);
    });

    test('a socket class that refuses the address reports an error and retries every 3000 ms', (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const { client, sockets, statuses } = makeClient({
            throwOnCreate: "The URL's scheme must be either 'ws' or 'wss'",
        });
        const ERROR = ['error', "接続先エラー: The URL's scheme must be either 'ws' or 'wss'"];
        client.start();
        assert.deepEqual(statuses, [CONNECTING, ERROR]);
        assert.equal(client.socket, null);
        t.mock.timers.tick(3000);
        t.mock.timers.tick(3000);
        assert.deepEqual(statuses, [CONNECTING, ERROR, CONNECTING, ERROR, CONNECTING, ERROR]);
        client.stop();
        t.mock.timers.tick(10_000);
        assert.deepEqual(statuses.slice(-2), [ERROR, OFF]);
        assert.equal(sockets.length, 0);
    });

    test("without a socket class the page's WebSocket is the client's socket class", () => {
        const { FakeSocket, sockets } = fakeSocketClass();
        const saved = Object.getOwnPropertyDescriptor(globalThis, 'WebSocket');
        globalThis.WebSocket = FakeSocket;
        try {
            const client = new TikFinityClient({ endpoint: 'ws://x/' });
            assert.equal(client.WebSocketImpl, FakeSocket);
            client.start();
            assert.equal(sockets.length, 1);
            assert.equal(sockets[0].url, 'ws://x/');
            client.stop();
        } finally {
            if (saved) Object.defineProperty(globalThis, 'WebSocket', saved);
            else delete globalThis.WebSocket;
        }
    });
});
