#!/usr/bin/env python3
"""Creates the demo session through the front-end gateway (when it is not there yet) and
starts it, as the browser front-end would.

    demo_session.py [--url ws://127.0.0.1:11000] [--session Demo] [--timeout 60] [--program-pid PID]

Waits for the gateway to accept connections, lists the devices and the sessions, creates
the session on the first device with the first option of every card slot, sends the start
request and waits for the simulation to run. Exit code 0 when it runs, 1 otherwise.
Every reply of the gateway goes to every client, so replies are picked by their "id".
"""

import argparse
import asyncio
import datetime
import json
import os
import sys

import websockets


class GatewayError(Exception):
    pass


def is_running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


async def connect(url, timeout, program_pid):
    """The program may still be starting: try again until the port answers."""
    deadline = asyncio.get_running_loop().time() + timeout
    while True:
        try:
            return await websockets.connect(url, max_size=None)
        except (OSError, asyncio.TimeoutError, websockets.exceptions.InvalidHandshake):
            if program_pid and not is_running(program_pid):
                raise GatewayError("the program has ended")
            if asyncio.get_running_loop().time() > deadline:
                raise GatewayError(f"nothing answers on {url}")
            await asyncio.sleep(0.5)


async def request(socket, message, wanted, timeout):
    """Sends one request and returns the first message whose "id" is wanted."""
    await socket.send(json.dumps(message))
    deadline = asyncio.get_running_loop().time() + timeout
    while True:
        remaining = deadline - asyncio.get_running_loop().time()
        try:
            text = await asyncio.wait_for(socket.recv(), max(remaining, 0))
        except asyncio.TimeoutError:
            raise GatewayError(f'the gateway did not answer "{message["id"]}"')
        try:
            reply = json.loads(text)
        except ValueError:
            continue
        if isinstance(reply, dict) and reply.get("id") in wanted:
            return reply


def new_session_request(name, device):
    slots = device.get("options", [])
    now = datetime.datetime.now(datetime.timezone.utc)
    return {
        "id": "simu_sessions",
        "name": name,
        "action": "create",
        "device_id": device["device_id"],
        "platform_id": device["platform_id"],
        "version": device["version"],
        "lastModified": now.strftime("%Y-%m-%dT%H:%M:%S.") + f"{now.microsecond // 1000:03d}Z",
        "slot_id_array": [slot["slot_id"] for slot in slots],
        "options_id_array": [slot["slot_options"][0]["id"] if slot.get("slot_options") else "" for slot in slots],
    }


def session_names(reply):
    return [session.get("name") for session in reply.get("sessions", [])]


async def start_demo(url, name, timeout, program_pid):
    socket = await connect(url, timeout, program_pid)
    try:
        devices = (await request(socket, {"id": "simu_devices"}, ["simu_devices"], 10))["devices"]
        if not devices:
            raise GatewayError("the installation has no device")
        sessions = await request(socket, {"id": "simu_sessions", "name": name, "action": "state"},
                                 ["simu_sessions"], 10)
        if name not in session_names(sessions):
            device = devices[0]
            created = await request(socket, new_session_request(name, device), ["simu_sessions"], 10)
            if name not in session_names(created):
                raise GatewayError(f"the session {name} could not be created")
            print(f"Session {name} created on {device.get('device_label') or device['device_id']}.", flush=True)

        # "simu_state" 1 or 3 tells whether the simulation runs; "simu_start" comes once
        # every server is open, before or after it. A session that runs already gets no
        # "simu_start".
        await socket.send(json.dumps({"id": "simu_start", "session": name}))
        loop = asyncio.get_running_loop()
        deadline = loop.time() + timeout
        started, running = False, ""
        while True:
            try:
                reply = json.loads(await asyncio.wait_for(socket.recv(), max(deadline - loop.time(), 0)))
            except asyncio.TimeoutError:
                if running:
                    print(f"Session {running} was already running.", flush=True)
                    return
                raise GatewayError('the gateway did not answer "simu_start"')
            except ValueError:
                continue
            if not isinstance(reply, dict):
                continue
            kind, state = reply.get("id"), str(reply.get("state"))
            if kind == "simu_error":
                raise GatewayError(f"the start failed: {reply.get('message')}")
            if kind == "simu_state" and state == "3":
                raise GatewayError("the start failed (see the error log)")
            if kind == "simu_start":
                started = True
            elif kind == "simu_state" and state == "1" and not running:
                running = reply.get("session") or name
                deadline = min(deadline, loop.time() + 2)
            if started and running:
                return
    finally:
        await socket.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--url", default="ws://127.0.0.1:11000")
    parser.add_argument("--session", default="Demo")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--program-pid", type=int, default=0, help="stop waiting when this process ends")
    arguments = parser.parse_args()
    try:
        asyncio.run(start_demo(arguments.url, arguments.session, arguments.timeout, arguments.program_pid))
    except (GatewayError, OSError, websockets.exceptions.WebSocketException) as error:
        print(f"The demo session was not started: {error}", file=sys.stderr, flush=True)
        return 1
    print(f"Session {arguments.session} is running.", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
