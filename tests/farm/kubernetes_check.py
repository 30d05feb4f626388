#!/usr/bin/env python3
"""The Kubernetes manifests of farm/kubernetes parse as what they must be: the poster as an
Indexed Job whose pods each render the part their completion index names (K = index + 1 of
N = completions), the join as a plain Job of one pod, both mounting the same claim of a
ReadWriteMany volume at the same folder and naming the same poster file.

    kubernetes_check.py FARM_KUBERNETES_DIR
"""
import pathlib
import re
import sys

import yaml

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def load(folder, name):
    with open(folder / name, encoding="utf-8") as stream:
        documents = [d for d in yaml.safe_load_all(stream) if d is not None]
    check(len(documents) == 1, f"{name}: one manifest, not {len(documents)}")
    return documents[0]


def check_job(name, job):
    """The fields the API server requires of a batch/v1 Job and its pod template."""
    check(job.get("apiVersion") == "batch/v1", f"{name}: apiVersion batch/v1")
    check(job.get("kind") == "Job", f"{name}: kind Job")
    check(re.fullmatch(r"[a-z0-9]([-a-z0-9]*[a-z0-9])?", job.get("metadata", {}).get("name", "")),
          f"{name}: metadata.name a DNS label")
    spec = job.get("spec", {})
    for field in ("completions", "parallelism", "backoffLimit"):
        if field in spec:
            check(isinstance(spec[field], int) and spec[field] >= 0, f"{name}: spec.{field} a whole number")
    pod = spec.get("template", {}).get("spec", {})
    check(pod.get("restartPolicy") in ("Never", "OnFailure"), f"{name}: restartPolicy Never or OnFailure")
    containers = pod.get("containers", [])
    check(len(containers) >= 1, f"{name}: a container")
    volumes = {v.get("name"): v for v in pod.get("volumes", [])}
    for container in containers:
        check(bool(container.get("name")) and bool(container.get("image")), f"{name}: container name and image")
        for env in container.get("env", []):
            check(isinstance(env.get("value", ""), str), f"{name}: env {env.get('name')} a string")
        for mount in container.get("volumeMounts", []):
            check(mount.get("name") in volumes, f"{name}: mount {mount.get('name')} of a volume of the pod")
    return spec, pod, containers[0] if containers else {}


def command_of(container):
    return " ".join(container.get("command", []) + container.get("args", []))


def claim_and_folder(pod, container):
    volumes = {v["name"]: v for v in pod.get("volumes", [])}
    mounts = container.get("volumeMounts", [])
    if not mounts:
        return None, None
    claim = volumes.get(mounts[0]["name"], {}).get("persistentVolumeClaim", {}).get("claimName")
    return claim, mounts[0].get("mountPath")


def main():
    folder = pathlib.Path(sys.argv[1])
    volume = load(folder, "volume.yaml")
    check(volume.get("kind") == "PersistentVolumeClaim", "volume.yaml: a PersistentVolumeClaim")
    check("ReadWriteMany" in volume.get("spec", {}).get("accessModes", []),
          "volume.yaml: ReadWriteMany, for pods on several nodes")

    poster_spec, poster_pod, part = check_job("poster-job.yaml", load(folder, "poster-job.yaml"))
    check(poster_spec.get("completionMode") == "Indexed", "poster-job.yaml: completionMode Indexed")
    parts = poster_spec.get("completions")
    check(isinstance(parts, int) and parts >= 1, "poster-job.yaml: completions, the number of parts")
    env = {e["name"]: e.get("value") for e in part.get("env", [])}
    check(env.get("PARTS") == str(parts), "poster-job.yaml: PARTS equal to completions")
    command = command_of(part)
    check(re.search(r'--part "\$\(\(JOB_COMPLETION_INDEX \+ 1\)\)/\$PARTS"', command) is not None,
          "poster-job.yaml: --part K/N with K the completion index + 1")
    check("quorvane-batch poster" in command, "poster-job.yaml: runs quorvane-batch poster")

    join_spec, join_pod, join = check_job("join-job.yaml", load(folder, "join-job.yaml"))
    check(join_spec.get("completionMode", "NonIndexed") == "NonIndexed", "join-job.yaml: a plain Job")
    check(join_spec.get("completions", 1) == 1, "join-job.yaml: one pod")
    join_command = join.get("command", [])
    check(join_command[:2] == ["quorvane-batch", "join"], "join-job.yaml: runs quorvane-batch join")

    claim = volume.get("metadata", {}).get("name")
    for name, pod, container in (("poster-job.yaml", poster_pod, part), ("join-job.yaml", join_pod, join)):
        check(claim_and_folder(pod, container)[0] == claim, f"{name}: mounts the claim {claim}")
    poster_folder = claim_and_folder(poster_pod, part)[1]
    check(poster_folder == claim_and_folder(join_pod, join)[1], "the two Jobs mount the volume at one folder")
    poster_file = command.split()[-1] if command else ""
    check(bool(join_command) and join_command[-1] == poster_file,
          f"join-job.yaml joins the poster file the parts are of ({poster_file})")
    check(poster_file.startswith(str(poster_folder) + "/"), "the poster file is on the shared volume")

    for failure in failures:
        print("FAILED", failure)
    if not failures:
        print(f"ok the poster Job in {parts} indexed parts and its join Job")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
