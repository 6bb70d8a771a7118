-- SPDX-License-Identifier: MIT
-- Thrumlet mailbox: thumps stored per pairing code, handed to each other device of the code
-- exactly once, and the push endpoints of phone companions.
--
-- Clients reach it only through the functions below (PostgREST: POST /rest/v1/rpc/<name>).
-- The tables have row-level security on and no policies, so they are closed to direct access.
-- thrumlet-server runs this same file against its own PostgreSQL database.

create schema if not exists thrumlet;
revoke all on schema thrumlet from public;

create table if not exists public.thumps (
    id bigint generated always as identity primary key,
    code text not null,
    sender text not null,
    from_name text not null,
    pattern text not null,
    created_at timestamptz not null default now()
);
create index if not exists thumps_by_code on public.thumps (code, id);
create index if not exists thumps_by_age on public.thumps (created_at);

create table if not exists public.thump_deliveries (
    thump_id bigint not null references public.thumps (id) on delete cascade,
    device text not null,
    primary key (thump_id, device)
);

create table if not exists public.push_endpoints (
    code text not null,
    device text not null,
    endpoint text not null,
    updated_at timestamptz not null default now(),
    primary key (code, device)
);

alter table public.thumps enable row level security;
alter table public.thump_deliveries enable row level security;
alter table public.push_endpoints enable row level security;
revoke all on table public.thumps, public.thump_deliveries, public.push_endpoints from public;

-- Retention and the per-code cap. A session may override them (thrumlet-server does, from
-- its flags); everyone else gets 30 days and 500 thumps.
create or replace function thrumlet.retention() returns interval
language sql stable set search_path = '' as $$
    select make_interval(secs => coalesce(
        nullif(current_setting('thrumlet.retention_seconds', true), '')::double precision,
        2592000))
$$;

create or replace function thrumlet.max_thumps_per_code() returns bigint
language sql stable set search_path = '' as $$
    select coalesce(nullif(current_setting('thrumlet.max_thumps_per_code', true), '')::bigint, 500)
$$;

create or replace function thrumlet.check_text(p_value text, p_name text, p_min int, p_max int)
returns void
language plpgsql immutable set search_path = '' as $$
begin
    if p_value is null or char_length(p_value) < p_min or char_length(p_value) > p_max then
        raise exception using
            errcode = '22023',
            message = format('%s must be %s to %s characters', p_name, p_min, p_max);
    end if;
end
$$;

-- Serialises the writers and readers of one code, so ids become visible in rising order.
create or replace function thrumlet.lock_code(p_code text) returns void
language sql volatile set search_path = '' as $$
    select pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('thrumlet:' || p_code))
$$;

create or replace function public.send_thump(p_code text, p_sender text, p_from text, p_pattern text)
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_sender, 'p_sender', 1, 64);
    perform thrumlet.check_text(p_from, 'p_from', 0, 64);
    perform thrumlet.check_text(p_pattern, 'p_pattern', 1, 64);
    perform thrumlet.lock_code(p_code);
    insert into public.thumps (code, sender, from_name, pattern)
    values (p_code, p_sender, p_from, p_pattern);
    delete from public.thumps t
    where t.code = p_code
      and (t.created_at <= now() - thrumlet.retention()
           or t.id <= (select k.id from public.thumps k where k.code = p_code
                       order by k.id desc offset thrumlet.max_thumps_per_code() limit 1));
end
$$;

create or replace function public.take_thumps(p_code text, p_me text)
returns table (id bigint, pattern text, from_name text)
language plpgsql volatile security definer set search_path = '' as $$
#variable_conflict use_column
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    perform thrumlet.lock_code(p_code);
    return query
    with pending as (
        select t.id as thump_id
        from public.thumps t
        where t.code = p_code
          and t.sender <> p_me
          and t.created_at > now() - thrumlet.retention()
          and not exists (select 1 from public.thump_deliveries d
                          where d.thump_id = t.id and d.device = p_me)
    ), marked as (
        insert into public.thump_deliveries (thump_id, device)
        select pending.thump_id, p_me from pending
        on conflict do nothing
        returning thump_deliveries.thump_id
    )
    select t.id, t.pattern, t.from_name
    from public.thumps t join marked m on m.thump_id = t.id
    order by t.id;
end
$$;

create or replace function public.has_push(p_code text, p_me text)
returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    return exists (select 1 from public.push_endpoints e
                   where e.code = p_code and e.device <> p_me);
end
$$;

create or replace function public.register_push(p_code text, p_me text, p_endpoint text)
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    perform thrumlet.check_text(p_endpoint, 'p_endpoint', 1, 2048);
    if p_endpoint !~ '^https?://[^\s/@]+(/\S*)?$' then
        raise exception using errcode = '22023', message = 'p_endpoint must be an https:// URL';
    end if;
    insert into public.push_endpoints (code, device, endpoint)
    values (p_code, p_me, p_endpoint)
    on conflict (code, device)
    do update set endpoint = excluded.endpoint, updated_at = now();
end
$$;

create or replace function public.unregister_push(p_code text, p_me text)
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    delete from public.push_endpoints e where e.code = p_code and e.device = p_me;
end
$$;

-- For the service that delivers pushes (thrumlet-server), not for clients.
create or replace function thrumlet.push_endpoints(p_code text, p_sender text)
returns setof text
language sql stable set search_path = '' as $$
    select e.endpoint from public.push_endpoints e
    where e.code = p_code and e.device <> p_sender
    order by e.device
    limit 8
$$;

create or replace function thrumlet.purge_expired() returns void
language sql volatile set search_path = '' as $$
    delete from public.thumps t where t.created_at <= now() - thrumlet.retention()
$$;

revoke all on all functions in schema thrumlet from public;
revoke all on function public.send_thump(text, text, text, text) from public;
revoke all on function public.take_thumps(text, text) from public;
revoke all on function public.has_push(text, text) from public;
revoke all on function public.register_push(text, text, text) from public;
revoke all on function public.unregister_push(text, text) from public;

-- Supabase's API roles; a plain PostgreSQL database has none of them.
do $$
declare
    api_role text;
begin
    foreach api_role in array array['anon', 'authenticated'] loop
        if exists (select 1 from pg_catalog.pg_roles where rolname = api_role) then
            execute format('revoke all on table public.thumps, public.thump_deliveries,'
                           ' public.push_endpoints from %I', api_role);
            execute format('revoke all on all functions in schema thrumlet from %I', api_role);
            execute format('grant execute on function public.send_thump(text, text, text, text),'
                           ' public.take_thumps(text, text), public.has_push(text, text),'
                           ' public.register_push(text, text, text),'
                           ' public.unregister_push(text, text) to %I', api_role);
        end if;
    end loop;
end
$$;
