// The real client with the ws package's WebSocket against the fake TikFinity over loopback.
// Reconnection waits run on the mocked clock; the sockets are real.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { TikFinityClient } from '../../src/tikfinity.js';
import { startFakeTikFinity } from '../../tools/fake-tikfinity/index.js';

const CONNECTING = ['connecting', 'TikFinityへ接続中...'];
const CONNECTED = ['connected', 'TikFinity 接続中'];
const SOCKET_ERROR = ['disconnected', 'TikFinity未接続（起動とEvent APIを確認してね）'];
const CLOSED = ['disconnected', '接続切れ・3秒後に自動再接続'];
const OFF = ['off', '停止中'];

// Waits for real I/O to reach a state; gives up after a few seconds of wall time.
async function until(condition, what) {
    const deadline = Date.now() + 5000;
    while (!condition()) {
        if (Date.now() > deadline) assert.fail(`gave up waiting for ${what}`);
        await new Promise((resolve) => setImmediate(resolve));
    }
}

function liveClient(url) {
    const statuses = [];
    const chats = [];
    const client = new TikFinityClient({
        endpoint: url,
        WebSocketImpl: WebSocket,
        onChat: (message) => chats.push(message),
        onStatus: (state, detail) => statuses.push([state, detail]),
    });
    const last = () => statuses.at(-1);
    return { client, statuses, chats, last };
}

// Stops the client and waits until its socket has finished closing, so no timer of the
// socket's closing handshake outlives the test's mocked clock.
async function stopAndSettle(client) {
    const socket = client.socket;
    client.stop();
    if (socket && socket.readyState !== WebSocket.CLOSED) {
        await new Promise((resolve) => socket.addEventListener('close', resolve));
    }
}

const chat = (comment, nickname = 'viewer') => ({
    event: 'chat',
    data: { comment, nickname, uniqueId: `${nickname}_id` },
});

describe('TikFinityClient against the fake TikFinity', () => {
    test('delivers every valid chat frame in order and survives bad ones', async () => {
        const server = await startFakeTikFinity({ port: 0 });
        const { client, statuses, chats, last } = liveClient(server.url);
        try {
            client.start();
            await until(() => last()?.[0] === 'connected' && server.clients === 1, 'the connection');
            const huge = 'あ'.repeat(2_000_000);
            const frames = [
                chat('first'),
                '{"event":"chat","data":',
                Buffer.from(JSON.stringify(chat('in bytes'))),
                { event: 'like', data: { nickname: 'x' } },
                'null',
                chat(huge),
                { event: 'chat', data: { comment: '  ', nickname: '\u3000' } },
                chat('last', 'someone'),
            ];
            for (const frame of frames) assert.equal(server.send(frame), 1);
            await until(() => chats.length === 3, 'three messages');
            assert.deepEqual(
                chats.map((m) => [m.comment.length > 100 ? m.comment.length : m.comment, m.nickname, m.userId]),
                [
                    ['first', 'viewer', 'viewer_id'],
                    [huge.length, 'viewer', 'viewer_id'],
                    ['last', 'someone', 'someone_id'],
                ],
            );
            assert.deepEqual(statuses, [CONNECTING, CONNECTED]);
            assert.deepEqual(server.received, [], 'the client only listens');
        } finally {
            await stopAndSettle(client);
            await server.close();
        }
    });

    test('reconnects 3000 ms after the server goes away and comes back', async (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const first = await startFakeTikFinity({ port: 0 });
        const { port, url } = first;
        const { client, statuses, chats, last } = liveClient(url);
        let second = null;
        try {
            client.start();
            await until(() => last()?.[0] === 'connected', 'the first connection');
            await first.close();
            await until(() => statuses.length === 3, 'the loss to be reported');
            assert.deepEqual(statuses, [CONNECTING, CONNECTED, CLOSED]);

            t.mock.timers.tick(3000);
            await until(() => statuses.length === 6, 'the refused attempt to end');
            assert.deepEqual(statuses.slice(3), [CONNECTING, SOCKET_ERROR, CLOSED]);

            second = await startFakeTikFinity({ port });
            const connected = second.nextConnection();
            t.mock.timers.tick(2999);
            assert.equal(statuses.length, 6, 'no attempt before 3000 ms');
            t.mock.timers.tick(1);
            await connected;
            await until(() => last()?.[0] === 'connected', 'the new connection');
            assert.deepEqual(statuses.slice(6), [CONNECTING, CONNECTED]);

            second.sendChat({ comment: 'after the restart', nickname: 'n' });
            await until(() => chats.length === 1, 'a message on the new connection');
            assert.equal(chats[0].comment, 'after the restart');
        } finally {
            await stopAndSettle(client);
            await second?.close();
        }
    });

    test('a refused handshake and a dropped connection both lead to a new attempt', async (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const server = await startFakeTikFinity({ port: 0 });
        const { client, statuses, chats, last } = liveClient(server.url);
        try {
            client.start();
            await until(() => last()?.[0] === 'connected', 'the connection');
            server.refuse();
            server.drop();
            await until(() => statuses.length === 3, 'the drop');
            assert.deepEqual(statuses.at(-1), CLOSED);

            t.mock.timers.tick(3000);
            await until(() => statuses.length === 6, 'the refused attempt');
            assert.deepEqual(statuses.slice(3), [CONNECTING, SOCKET_ERROR, CLOSED]);

            server.refuse(false);
            t.mock.timers.tick(3000);
            await until(() => last()?.[0] === 'connected', 'the accepted attempt');
            server.sendChat({ comment: 'back', nickname: 'n' });
            await until(() => chats.length === 1, 'the message');
            assert.equal(server.clients, 1);
        } finally {
            await stopAndSettle(client);
            await server.close();
        }
    });

    test('stop closes the connection without a reconnection; setEndpoint moves to a new server', async (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const a = await startFakeTikFinity({ port: 0 });
        const b = await startFakeTikFinity({ port: 0 });
        const { client, statuses, chats, last } = liveClient(a.url);
        try {
            client.start();
            await until(() => last()?.[0] === 'connected' && a.clients === 1, 'server a');
            client.setEndpoint(b.url);
            await until(() => last()?.[0] === 'connected' && b.clients === 1 && a.clients === 0, 'server b');
            assert.deepEqual(statuses, [CONNECTING, CONNECTED, OFF, CONNECTING, CONNECTED]);
            a.sendChat({ comment: 'from a', nickname: 'n' });
            b.sendChat({ comment: 'from b', nickname: 'n' });
            await until(() => chats.length === 1, 'the message from b');
            assert.equal(chats[0].comment, 'from b');

            await stopAndSettle(client);
            await until(() => b.clients === 0, 'the close');
            t.mock.timers.tick(10_000);
            await new Promise((resolve) => setImmediate(resolve));
            assert.deepEqual(statuses.slice(5), [OFF]);
        } finally {
            await stopAndSettle(client);
            await a.close();
            await b.close();
        }
    });
});
